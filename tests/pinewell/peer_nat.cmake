tarnwick_test(pinewell_peer_nat_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_nat_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/peer_doubles.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/rendezvous_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/connection_viewer.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/fake_channel.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

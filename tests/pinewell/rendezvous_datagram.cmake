tarnwick_test(pinewell_rendezvous_datagram_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/rendezvous_datagram_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/rendezvous_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

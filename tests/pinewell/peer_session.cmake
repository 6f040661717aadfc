tarnwick_test(pinewell_peer_session_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_session_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/rendezvous_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

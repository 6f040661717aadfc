tarnwick_test(pinewell_command_server_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_server_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/fake_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

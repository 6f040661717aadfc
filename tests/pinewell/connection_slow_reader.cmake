tarnwick_test(pinewell_connection_slow_reader_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_slow_reader_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/connection_viewer.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/fake_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

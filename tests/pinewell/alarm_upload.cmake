tarnwick_test(pinewell_alarm_upload_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_upload_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/alarm_upload_server_double.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS pinewell_core)

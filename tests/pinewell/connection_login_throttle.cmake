tarnwick_test(pinewell_connection_login_throttle_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_login_throttle_test.cpp
              LIBS pinewell_core)

tarnwick_test(pinewell_alarm_queue_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_queue_test.cpp LIBS pinewell_core)

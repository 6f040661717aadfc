tarnwick_test(pinewell_refusal_log_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/refusal_log_test.cpp
              LIBS pinewell_core)

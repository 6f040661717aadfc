tarnwick_test(store_recorder_switch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_switch_test.cpp
              LIBS capture store)

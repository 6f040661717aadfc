tarnwick_test(store_recorder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_test.cpp LIBS store)

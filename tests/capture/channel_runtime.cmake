tarnwick_test(capture_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_runtime_test.cpp LIBS capture pinewell_double)

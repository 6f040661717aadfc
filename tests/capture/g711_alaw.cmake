tarnwick_test(capture_g711_alaw_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/g711_alaw_test.cpp LIBS capture)

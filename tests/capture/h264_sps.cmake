tarnwick_test(capture_h264_sps_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/h264_sps_test.cpp LIBS capture)

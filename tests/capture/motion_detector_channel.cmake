tarnwick_test(capture_motion_detector_channel_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_detector_channel_test.cpp
              LIBS capture pinewell_double)

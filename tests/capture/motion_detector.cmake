tarnwick_test(capture_motion_detector_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_detector_test.cpp
              LIBS capture pinewell_double)

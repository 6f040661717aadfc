# These tests read the sound blocks' time stamps against their own clock, to
# a tenth of a second: they run alone, so that other tests' load does not
# delay the capture thread.
tarnwick_test(capture_motion_detector_channel_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_detector_channel_test.cpp
              LIBS capture pinewell_double
              PROPERTIES RUN_SERIAL TRUE)

tarnwick_test(capture_motion_detector_files_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_detector_files_test.cpp LIBS capture)

tarnwick_test(capture_motion_compare_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_compare_test.cpp
              LIBS capture)

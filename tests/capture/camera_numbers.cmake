tarnwick_test(capture_camera_numbers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_numbers_test.cpp
              LIBS capture pinewell_double)

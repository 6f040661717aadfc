tarnwick_test(capture_mjpeg_decoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mjpeg_decoder_test.cpp
              LIBS capture)

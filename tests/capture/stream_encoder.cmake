tarnwick_test(capture_stream_encoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_encoder_test.cpp LIBS capture)

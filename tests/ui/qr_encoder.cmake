tarnwick_test(qr_encoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/qr_encoder_test.cpp LIBS tarnwick_ui)

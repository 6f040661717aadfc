tarnwick_test(onvif_username_token_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/username_token_test.cpp LIBS onvif)

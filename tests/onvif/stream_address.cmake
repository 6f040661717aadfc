tarnwick_test(onvif_stream_address_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_address_test.cpp LIBS onvif)

tarnwick_test(platform_window_routing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_routing_test.cpp LIBS platform)

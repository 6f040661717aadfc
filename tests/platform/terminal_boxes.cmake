tarnwick_test(platform_terminal_boxes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_boxes_test.cpp LIBS platform)

tarnwick_test(platform_list_box_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_box_test.cpp LIBS platform)

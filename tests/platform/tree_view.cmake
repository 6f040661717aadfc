tarnwick_test(platform_tree_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_view_test.cpp LIBS platform)

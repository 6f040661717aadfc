tarnwick_test(platform_combo_box_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/combo_box_test.cpp LIBS platform)

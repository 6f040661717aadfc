tarnwick_test(platform_tab_control_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tab_control_test.cpp LIBS platform)

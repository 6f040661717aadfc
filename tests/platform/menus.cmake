tarnwick_test(platform_menus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_test.cpp LIBS platform)

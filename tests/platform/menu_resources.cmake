tarnwick_test(platform_menu_resources_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_resources_test.cpp LIBS platform)

tarnwick_test(platform_shell_open_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_open_test.cpp LIBS platform)

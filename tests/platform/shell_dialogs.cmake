tarnwick_test(platform_shell_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_dialogs_test.cpp LIBS platform)

tarnwick_test(platform_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_test.cpp LIBS platform)

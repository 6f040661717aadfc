tarnwick_test(platform_edit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/edit_test.cpp LIBS platform)

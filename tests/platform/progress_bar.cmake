tarnwick_test(platform_progress_bar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_bar_test.cpp LIBS platform)

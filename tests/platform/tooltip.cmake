tarnwick_test(platform_tooltip_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tooltip_test.cpp LIBS platform)

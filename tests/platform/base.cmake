tarnwick_test(platform_base_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_test.cpp LIBS platform)

tarnwick_test(platform_controls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp LIBS platform)

tarnwick_test(platform_trackbar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/trackbar_test.cpp LIBS platform)

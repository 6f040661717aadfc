tarnwick_test(platform_mfc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mfc_test.cpp LIBS platform)

tarnwick_test(platform_gdi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp LIBS platform)

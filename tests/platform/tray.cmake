tarnwick_test(platform_tray_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp LIBS platform)

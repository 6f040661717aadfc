tarnwick_test(platform_controls_mfc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_mfc_test.cpp LIBS platform)

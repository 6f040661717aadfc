tarnwick_test(platform_date_controls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/date_controls_test.cpp LIBS platform)

tarnwick_test(platform_property_sheet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_sheet_test.cpp LIBS platform)

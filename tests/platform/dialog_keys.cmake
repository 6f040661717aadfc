tarnwick_test(platform_dialog_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_keys_test.cpp LIBS platform)

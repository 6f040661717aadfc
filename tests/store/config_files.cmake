tarnwick_test(store_config_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_files_test.cpp LIBS store)

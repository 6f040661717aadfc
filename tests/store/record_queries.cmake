tarnwick_test(store_record_queries_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_queries_test.cpp LIBS store)

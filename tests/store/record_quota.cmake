tarnwick_test(store_quota_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_quota_test.cpp LIBS store)

tarnwick_test(store_playback_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_test.cpp LIBS store)

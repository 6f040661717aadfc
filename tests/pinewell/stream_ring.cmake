tarnwick_test(pinewell_stream_ring_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_ring_test.cpp
              LIBS pinewell_core)

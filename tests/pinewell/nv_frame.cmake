tarnwick_test(pinewell_nv_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nv_frame_test.cpp
              ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp LIBS pinewell_core)

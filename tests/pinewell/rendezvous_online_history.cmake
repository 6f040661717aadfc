tarnwick_test(pinewell_rendezvous_online_history_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/rendezvous_online_history_test.cpp
              LIBS pinewell_core)

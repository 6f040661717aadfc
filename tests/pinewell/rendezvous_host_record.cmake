tarnwick_test(pinewell_rendezvous_host_record_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/rendezvous_host_record_test.cpp LIBS pinewell_core)

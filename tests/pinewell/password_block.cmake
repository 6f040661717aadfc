tarnwick_test(pinewell_password_block_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/password_block_test.cpp
              LIBS pinewell_core)

tarnwick_test(paneline_skin_check_radio_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_check_radio_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

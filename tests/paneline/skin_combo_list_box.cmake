tarnwick_test(paneline_skin_combo_list_box_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_combo_list_box_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

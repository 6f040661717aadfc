tarnwick_test(paneline_skin_tree_ctrl_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_tree_ctrl_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

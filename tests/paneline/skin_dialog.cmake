tarnwick_test(paneline_skin_dialog_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

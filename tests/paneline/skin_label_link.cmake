tarnwick_test(paneline_skin_label_link_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_label_link_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

tarnwick_test(paneline_skin_menu_drawing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_menu_drawing_test.cpp
              LIBS Paneline)

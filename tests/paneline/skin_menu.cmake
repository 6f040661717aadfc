tarnwick_test(paneline_skin_menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_menu_test.cpp LIBS Paneline)

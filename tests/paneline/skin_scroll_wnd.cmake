tarnwick_test(paneline_skin_scroll_wnd_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_scroll_wnd_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

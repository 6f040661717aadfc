find_package(X11 REQUIRED)
tarnwick_test(paneline_skin_scroll_wnd_x11_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_scroll_wnd_x11_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline X11::X11)

# The program's tray menu over another program's window, on an X server of
# the test's own.
find_package(X11 REQUIRED)
tarnwick_test(paneline_skin_menu_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_menu_x11_test.cpp
              LIBS tarnwick_ui X11::X11)

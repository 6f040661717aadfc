# The program's tray menu on an X server of its own.
find_package(X11 REQUIRED)
tarnwick_test(ui_tray_menu_on_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_menu_on_display_test.cpp
              LIBS tarnwick_ui X11::X11)

# Popup menus on an X server of the test's own, driven through XTEST.
find_package(X11 REQUIRED)
tarnwick_test(platform_x11_menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_menu_test.cpp
              LIBS platform X11::X11 X11::Xtst)

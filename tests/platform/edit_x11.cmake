find_package(X11 REQUIRED)
tarnwick_test(platform_edit_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/edit_x11_test.cpp
              LIBS platform X11::X11 X11::Xtst)

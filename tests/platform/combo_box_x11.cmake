find_package(X11 REQUIRED)
tarnwick_test(platform_combo_box_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/combo_box_x11_test.cpp
              LIBS platform X11::X11 X11::Xtst)

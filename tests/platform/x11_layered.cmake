find_package(X11 REQUIRED)
tarnwick_test(platform_x11_layered_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_layered_test.cpp
              LIBS platform X11::X11 X11::Xext X11::Xtst)

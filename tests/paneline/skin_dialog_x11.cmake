find_package(X11 REQUIRED)
tarnwick_test(paneline_skin_dialog_x11_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_dialog_x11_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline X11::X11 X11::Xtst)
target_compile_definitions(paneline_skin_dialog_x11_test PRIVATE
                           DEFAULT_SKIN_DIR="$<TARGET_FILE_DIR:Tarnwick>/Skin/Default")
add_dependencies(paneline_skin_dialog_x11_test paneline_default_skin)

# Every dialog of the program photographed on an X server of its own, kept as
# PNG files in the test's folder, with its labels measured against their
# controls.
find_package(X11 REQUIRED)
tarnwick_test(ui_dialog_look_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_look_test.cpp
              LIBS tarnwick_ui X11::X11 PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_dialog_look_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_dialog_look_test Tarnwick program_font)

# Adding the second camera through the dialogs on an X server of its own.
# The remote-access server binds its fixed command port: one such test at a
# time.
find_package(X11 REQUIRED)
tarnwick_test(ui_add_camera_on_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/add_camera_on_display_test.cpp
              LIBS tarnwick_ui X11::X11 X11::Xtst PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_add_camera_on_display_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_add_camera_on_display_test Tarnwick program_font)

# The system settings reached from the main window on an X server of its
# own. The main window starts the remote-access server on its fixed port.
find_package(X11 REQUIRED)
tarnwick_test(ui_sys_set_on_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sys_set_on_display_test.cpp
              LIBS tarnwick_ui X11::X11 PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_sys_set_on_display_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_sys_set_on_display_test Tarnwick program_font)

# The tray icon beside trayer under openbox, on an X server of its own.
# The frame starts the remote-access server on its fixed port.
find_package(X11 REQUIRED)
tarnwick_test(ui_tray_host_on_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_host_on_display_test.cpp
              LIBS tarnwick_ui X11::X11 X11::Xtst PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_tray_host_on_display_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_tray_host_on_display_test Tarnwick program_font)

# The frame's modal dialogs on an X server of its own with no window
# manager, openbox and twm. The frame starts the remote-access server on
# its fixed port.
find_package(X11 REQUIRED)
tarnwick_test(ui_modal_dialogs_on_display_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/modal_dialogs_on_display_test.cpp
              LIBS tarnwick_ui X11::X11 X11::Xtst PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_modal_dialogs_on_display_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_modal_dialogs_on_display_test Tarnwick program_font)

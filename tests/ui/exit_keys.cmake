# Esc and Enter on the main frame's back window, headless. The main window
# starts the remote-access server on its fixed command port.
tarnwick_test(ui_exit_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_keys_test.cpp LIBS tarnwick_ui
              PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_exit_keys_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_exit_keys_test Tarnwick program_font)

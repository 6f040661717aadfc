# The main window starts the remote-access server on its fixed command port.
tarnwick_test(ui_main_export_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_export_test.cpp LIBS tarnwick_ui
              PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_main_export_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_main_export_test Tarnwick program_font)

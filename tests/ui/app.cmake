# The remote-access server binds its fixed command port: one such test at a time.
tarnwick_test(ui_app_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_test.cpp LIBS tarnwick_ui
              PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_app_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_app_test Tarnwick)
add_dependencies(ui_app_test program_font)

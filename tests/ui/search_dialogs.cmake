# The search, preview and add-camera dialogs, headless, with two virtual
# cameras. The remote-access server binds its fixed command port: one such
# test at a time.
tarnwick_test(ui_search_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_dialogs_test.cpp LIBS tarnwick_ui
              PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_search_dialogs_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_search_dialogs_test Tarnwick program_font)

tarnwick_test(ui_watchdog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/watchdog_test.cpp LIBS tarnwick_ui)
target_compile_definitions(ui_watchdog_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_watchdog_test Tarnwick program_font)

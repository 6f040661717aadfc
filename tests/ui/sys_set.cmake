# The system settings, information and password dialogs, headless; one
# test records from a virtual camera through the real pipeline.
tarnwick_test(ui_sys_set_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sys_set_test.cpp LIBS tarnwick_ui)
target_compile_definitions(ui_sys_set_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_sys_set_test program_font)

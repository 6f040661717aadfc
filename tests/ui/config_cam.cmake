tarnwick_test(ui_config_cam_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_cam_test.cpp LIBS tarnwick_ui)
target_compile_definitions(ui_config_cam_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_config_cam_test program_font)

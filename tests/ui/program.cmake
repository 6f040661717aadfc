# The real program under its own Xvfb. It binds the fixed command port, so it
# runs alone with the other tests that do.
find_package(X11 REQUIRED)
tarnwick_test(ui_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp LIBS capture X11::X11 X11::Xtst
              PROPERTIES RESOURCE_LOCK tarnwick_command_port)
target_compile_definitions(ui_program_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(ui_program_test Tarnwick program_font)

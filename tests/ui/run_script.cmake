tarnwick_test(ui_run_script_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_script_test.cpp LIBS platform)
target_compile_definitions(ui_run_script_test PRIVATE TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

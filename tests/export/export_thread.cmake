tarnwick_test(export_thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_thread_test.cpp
              LIBS export capture pinewell_double)
target_compile_definitions(export_thread_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(export_thread_test program_font)

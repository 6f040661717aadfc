tarnwick_test(capture_on_screen_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/on_screen_text_test.cpp
              LIBS capture)
target_compile_definitions(capture_on_screen_text_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(capture_on_screen_text_test program_font)

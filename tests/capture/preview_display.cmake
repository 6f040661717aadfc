find_package(X11 REQUIRED)
tarnwick_test(capture_preview_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_display_test.cpp
              LIBS capture X11::X11)
target_compile_definitions(capture_preview_display_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(capture_preview_display_test program_font)

tarnwick_test(capture_channel_callbacks_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_callbacks_test.cpp
              LIBS capture pinewell_double)
target_compile_definitions(capture_channel_callbacks_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(capture_channel_callbacks_test program_font)

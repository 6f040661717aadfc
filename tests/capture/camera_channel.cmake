tarnwick_test(capture_camera_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_channel_test.cpp
              LIBS capture pinewell_double)
target_compile_definitions(capture_camera_channel_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(capture_camera_channel_test program_font)

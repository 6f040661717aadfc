tarnwick_test(capture_camera_capture_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_capture_test.cpp
              LIBS capture)
target_compile_definitions(capture_camera_capture_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(capture_camera_capture_test program_font)

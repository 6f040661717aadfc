add_executable(camera_capture_bench ${CMAKE_CURRENT_LIST_DIR}/camera_capture_bench.cpp)
target_link_libraries(camera_capture_bench PRIVATE capture benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(camera_capture_bench PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(camera_capture_bench program_font)

add_executable(end_to_end_bench ${CMAKE_CURRENT_LIST_DIR}/end_to_end.cpp)
target_link_libraries(end_to_end_bench PRIVATE capture store platform pinewell benchmark::benchmark
                      benchmark::benchmark_main)
target_compile_definitions(end_to_end_bench PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(end_to_end_bench program_font)

add_executable(stream_encoder_bench ${CMAKE_CURRENT_LIST_DIR}/stream_encoder_bench.cpp)
target_link_libraries(stream_encoder_bench PRIVATE capture benchmark::benchmark benchmark::benchmark_main)

add_executable(qr_encoder_bench ${CMAKE_CURRENT_LIST_DIR}/qr_encoder_bench.cpp)
target_link_libraries(qr_encoder_bench PRIVATE tarnwick_ui benchmark::benchmark benchmark::benchmark_main)

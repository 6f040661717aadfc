add_executable(paint_dialog_bench ${CMAKE_CURRENT_LIST_DIR}/paint_dialog_bench.cpp)
target_link_libraries(paint_dialog_bench PRIVATE platform benchmark::benchmark benchmark::benchmark_main)

add_executable(recorder_bench ${CMAKE_CURRENT_LIST_DIR}/recorder.cpp)
target_link_libraries(recorder_bench PRIVATE store benchmark::benchmark benchmark::benchmark_main)

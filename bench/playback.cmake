add_executable(playback_bench ${CMAKE_CURRENT_LIST_DIR}/playback.cpp)
target_link_libraries(playback_bench PRIVATE store benchmark::benchmark benchmark::benchmark_main)

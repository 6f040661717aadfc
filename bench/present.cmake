find_package(X11 REQUIRED)
add_executable(present_bench ${CMAKE_CURRENT_LIST_DIR}/present_bench.cpp)
target_link_libraries(present_bench PRIVATE platform X11::X11 benchmark::benchmark benchmark::benchmark_main)

add_executable(viewers_bench ${CMAKE_CURRENT_LIST_DIR}/viewers_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/pinewell/connection_viewer.cpp
               ${CMAKE_SOURCE_DIR}/tests/pinewell/fake_channel.cpp
               ${CMAKE_SOURCE_DIR}/tests/pinewell/nv_peer.cpp)
target_link_libraries(viewers_bench PRIVATE pinewell_core benchmark::benchmark benchmark::benchmark_main)

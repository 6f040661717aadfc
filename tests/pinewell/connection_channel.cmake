tarnwick_test(pinewell_connection_channel_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_channel_test.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/connection_viewer.cpp
                      ${CMAKE_CURRENT_LIST_DIR}/fake_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/nv_peer.cpp
              LIBS capture store pinewell_core PkgConfig::FFMPEG)
target_compile_definitions(pinewell_connection_channel_test PRIVATE
                           TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(pinewell_connection_channel_test program_font)

tarnwick_test(killed_recording_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/killed_recording_test.cpp
              LIBS export capture pinewell_double)
target_compile_definitions(killed_recording_test PRIVATE TARNWICK_PROGRAM_FOLDER="$<TARGET_FILE_DIR:Tarnwick>")
add_dependencies(killed_recording_test program_font)

tarnwick_test(paneline_skin_sizes_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_sizes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)
target_compile_definitions(paneline_skin_sizes_test PRIVATE
                           DEFAULT_SKIN_DIR="$<TARGET_FILE_DIR:Tarnwick>/Skin/Default")
add_dependencies(paneline_skin_sizes_test paneline_default_skin)

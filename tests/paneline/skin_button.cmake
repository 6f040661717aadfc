tarnwick_test(paneline_skin_button_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_button_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)
target_compile_definitions(paneline_skin_button_test PRIVATE
                           DEFAULT_SKIN_DIR="$<TARGET_FILE_DIR:Tarnwick>/Skin/Default")
add_dependencies(paneline_skin_button_test paneline_default_skin)

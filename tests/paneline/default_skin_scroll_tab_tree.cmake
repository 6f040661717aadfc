tarnwick_test(paneline_default_skin_scroll_tab_tree_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_skin_scroll_tab_tree_test.cpp
              LIBS Paneline)
target_compile_definitions(paneline_default_skin_scroll_tab_tree_test PRIVATE
                           DEFAULT_SKIN_DIR="$<TARGET_FILE_DIR:Tarnwick>/Skin/Default")
add_dependencies(paneline_default_skin_scroll_tab_tree_test paneline_default_skin)

tarnwick_test(paneline_skin_hover_fade_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_hover_fade_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

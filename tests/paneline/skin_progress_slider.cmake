tarnwick_test(paneline_skin_progress_slider_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_progress_slider_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

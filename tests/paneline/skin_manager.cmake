tarnwick_test(paneline_skin_manager_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_manager_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_skin.cpp
              LIBS Paneline)

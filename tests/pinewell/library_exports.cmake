tarnwick_test(pinewell_library_exports_test
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_exports_test.cpp LIBS ${CMAKE_DL_LIBS})
target_compile_definitions(pinewell_library_exports_test PRIVATE
                           PINEWELL_LIBRARY_FILE="$<TARGET_FILE:pinewell>")
add_dependencies(pinewell_library_exports_test pinewell)

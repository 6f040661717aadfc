tarnwick_test(export_avi_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_writer_test.cpp LIBS export)

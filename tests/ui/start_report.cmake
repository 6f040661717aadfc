# What the terminal says about each channel at start, from the camera table
# and the configuration folder, without starting a camera.
tarnwick_test(ui_start_report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_report_test.cpp LIBS tarnwick_ui)

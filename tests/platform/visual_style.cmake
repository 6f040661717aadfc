# The layer's visual style: each standard control in each of its states
# against the theme table, the dialog frame, the system colours.
tarnwick_test(platform_visual_style_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/visual_style_test.cpp LIBS platform)

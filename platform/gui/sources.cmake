# The window system: windows, messages, input, painting, dialogs, resources
# and the presenters.
file(GLOB platform_gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(platform PRIVATE ${platform_gui_sources})

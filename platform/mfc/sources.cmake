# The MFC classes our code is written with.
file(GLOB platform_mfc_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(platform PRIVATE ${platform_mfc_sources})

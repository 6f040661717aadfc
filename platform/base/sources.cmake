file(GLOB platform_base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(platform PRIVATE ${platform_base_sources})

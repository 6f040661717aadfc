# platform/media: PC cameras and the sound input, through FFmpeg's libavdevice
# (V4L2, ALSA/Pulse) and its lavfi sources standing in for devices.
file(GLOB platform_media_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(platform PRIVATE ${platform_media_sources})
target_link_libraries(platform PRIVATE PkgConfig::FFMPEG)
# ALSA's own error lines are silenced (its failures reach us through FFmpeg).
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(platform PRIVATE PkgConfig::ALSA)

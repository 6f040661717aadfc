# Drawing: surfaces, GDI objects, blits, text and images.
file(GLOB platform_gdi_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(platform PRIVATE ${platform_gdi_sources})
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# pixman's header is part of our internal drawing headers.
target_link_libraries(platform PUBLIC PkgConfig::PIXMAN PRIVATE PkgConfig::FREETYPE
                      PkgConfig::FONTCONFIG PkgConfig::PNG)

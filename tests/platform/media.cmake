tarnwick_test(platform_media_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_test.cpp
              LIBS platform PkgConfig::FFMPEG)

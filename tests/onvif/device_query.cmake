find_package(OpenSSL REQUIRED)
# GCC 12 warns inside <regex> at -O2 (a known false alarm).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/camera_simulator.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/device_query_test.cpp
                            PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
tarnwick_test(onvif_device_query_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_query_test.cpp ${CMAKE_CURRENT_LIST_DIR}/camera_simulator.cpp
  LIBS onvif OpenSSL::Crypto)

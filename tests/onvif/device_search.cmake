find_package(OpenSSL REQUIRED)
tarnwick_test(onvif_device_search_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_search_test.cpp ${CMAKE_CURRENT_LIST_DIR}/camera_simulator.cpp
  LIBS onvif OpenSSL::Crypto)

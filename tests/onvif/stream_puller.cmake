find_package(OpenSSL REQUIRED)
# Debian's own Python: GStreamer's bindings (python3-gi) are installed for it.
find_program(ONVIF_TEST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
tarnwick_test(onvif_stream_puller_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_puller_test.cpp ${CMAKE_CURRENT_LIST_DIR}/camera_simulator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rtsp_test_server.cpp ${CMAKE_CURRENT_LIST_DIR}/hostile_rtsp_camera.cpp
  LIBS onvif OpenSSL::Crypto)
target_compile_definitions(onvif_stream_puller_test PRIVATE
  RTSP_SERVER_PYTHON="${ONVIF_TEST_PYTHON}"
  RTSP_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/rtsp_server.py")

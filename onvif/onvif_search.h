// The multicast search for ONVIF cameras on the local network: one
// WS-Discovery probe to the multicast group, then one thread per answering
// camera that asks for its H.264 stream and reports its address and RTSP
// port.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// What a found camera reports, 24 bytes.
struct OnvifSearchResult {
  char ip[20];
  uint16_t rtsp_port;
  uint16_t one;  // always 1
};
static_assert(sizeof(OnvifSearchResult) == 24);

// (user data, 0, result, its size, 0) -> 0
using OnvifResultCallback = int (*)(void* user, int zero, const void* result, int size, int zero2);

struct OnvifSearch {
  std::atomic<int> stop{0};  // 1 ends the search early
  std::mutex lock;           // serialises the result callback
  void* user = nullptr;
  OnvifResultCallback callback = nullptr;
  // The login every found camera is asked with ("ANSI", GBK); empty: none,
  // so cameras that want one for their profiles are not reported.
  std::string camera_user;
  std::string camera_password;
};

struct OnvifDevice {
  std::thread thread;
  int timeout_ms = 0;
  int found = 0;
  char xaddrs[512] = {};    // the device service address the camera gave
  char user[64] = {};       // the search's credentials, empty for none
  char password[576] = {};
  char ip[512] = {};        // the address the answer came from
  std::atomic<int> stop{0};
  std::mutex* lock = nullptr;
  void* user_data = nullptr;
  OnvifResultCallback callback = nullptr;
};

// The caller's result entries: 232 bytes each, the camera's IP text at
// offset 128 and its RTSP port as a 32-bit integer at offset 160; the other
// bytes are left as they are.
constexpr int kSearchEntrySize = 232;
constexpr int kSearchEntryIpOffset = 128;
constexpr int kSearchEntryPortOffset = 160;

// Searches, fills at most `capacity` entries and returns how many.
int onvif_search_devices(int capacity, void* entries);
// The same, asking every camera with these credentials ("ANSI", GBK).
int onvif_search_devices_as(int capacity, void* entries, const char* user, const char* password);

// Runs one search for the record: a probe for NetworkVideoTransmitters out
// of every IPv4 interface, sent twice (UDP may lose one), then answers until
// they stop coming (the search's quiet time passes without one) and every
// camera's thread is done. 0, or the error that ended it early.
int onvif_discovery_run(OnvifSearch* search);

// The per-camera thread: GetCapabilities, then the stream address with the
// search's credentials; reports the camera when it has an H.264 stream.
void onvif_device_thread(OnvifDevice* device);

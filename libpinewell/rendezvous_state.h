// What the rendezvous side learns and the command server hands to viewers:
// the device token made at each registration, the upload server's address
// from the registration answer and the number of running bridges. Written
// by the rendezvous and bridge threads, read by connection threads.
#pragma once
#include <cstdint>

namespace pinewell {

constexpr int kDeviceTokenSize = 64;

struct UploadServer {
  uint32_t ip = 0;    // IPv4 as stored in a socket address (network order)
  uint16_t port = 0;  // network order
};

void device_token_get(uint8_t out[kDeviceTokenSize]);
void device_token_set(const uint8_t token[kDeviceTokenSize]);

UploadServer upload_server_get();
void upload_server_set(UploadServer server);

int running_bridges();
void running_bridges_add(int delta);

}  // namespace pinewell

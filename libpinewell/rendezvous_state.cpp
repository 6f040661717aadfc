/*
 * Holds the device token and the upload server address under one mutex, so that readers on other
 * threads copy whole values rather than half-written ones. The running-bridge count is a separate
 * atomic and needs no lock.
 */
#include "libpinewell/rendezvous_state.h"

#include <atomic>
#include <cstring>
#include <mutex>


namespace pinewell {
namespace {
std::mutex state_lock;
uint8_t token[kDeviceTokenSize] = {};
UploadServer upload;
std::atomic<int> bridges{0};
}  // namespace

void device_token_get(uint8_t out[kDeviceTokenSize]) {
  std::lock_guard<std::mutex> lock(state_lock);
  std::memcpy(out, token, kDeviceTokenSize);
}

void device_token_set(const uint8_t new_token[kDeviceTokenSize]) {
  std::lock_guard<std::mutex> lock(state_lock);
  std::memcpy(token, new_token, kDeviceTokenSize);
}

UploadServer upload_server_get() {
  std::lock_guard<std::mutex> lock(state_lock);
  return upload;
}

void upload_server_set(UploadServer server) {
  std::lock_guard<std::mutex> lock(state_lock);
  upload = server;
}

// The count can change right after it is read.
int running_bridges() { return bridges.load(); }

void running_bridges_add(int delta) { bridges.fetch_add(delta); }

}  // namespace pinewell

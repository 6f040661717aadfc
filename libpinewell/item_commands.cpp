// Settings items: reading (82, answered with 85) and writing (83). The
// library answers three informational keys itself. The remote-access
// password is shown to and taken from only connections that gave it; a
// connection that logged in without any password changes nothing.
#include <cstdio>
#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/password_block.h"
#include "libpinewell/rendezvous_state.h"

namespace pinewell {
namespace {

// Each requested key occupies 64 bytes in the request; the reply carries whole ConfigItems
// instead.
constexpr int kRequestKeySize = 64;
constexpr const char* kPasswordKey = "KEY_PASSWORD";

bool is_password_key(const ConfigItem& item) { return std::strcmp(item.key, kPasswordKey) == 0; }

void set_decimal(ConfigItem& item, int value) {
  std::memset(item.value, 0, sizeof item.value);
  std::snprintf(item.value, sizeof item.value, "%d", value);
}

// Only the first two characters are checked, so any key starting with I1, I2 or I3 gets the
// library's own answer over the channel's. I2 stays blank without a password login.
void answer_own_keys(Connection& c, ConfigItem& item) {
  if (item.key[0] != 'I') return;
  switch (item.key[1]) {
    case '1': {
      std::lock_guard<std::mutex> guard(c.server->lock);
      set_decimal(item, c.server->connection_count);
      break;
    }
    case '2':
      std::memset(item.value, 0, sizeof item.value);
      if (logged_in_with_password(c)) device_token_get(reinterpret_cast<uint8_t*>(item.value));
      break;
    case '3':
      set_decimal(item, running_bridges());
      break;
    default:
      break;
  }
}

}  // namespace

int handle_get_items(Connection& c, uint8_t* request) {
  const uint8_t* p = nv_payload(request);
  uint32_t length = nv_payload_length(request);
  uint32_t echo = get_u32le(p);
  int count = p[4];
  // The payload must hold exactly the 8-byte header and count keys, so count 3 needs 200 bytes.
  // The count is one byte, so the 256-entry hidden table covers it.
  if (length != 8 + uint32_t(kRequestKeySize * count)) return kHandlerCloseNow;

  uint8_t* reply = nv_payload(c.send.get());
  put_u32le(reply, echo);
  reply[4] = uint8_t(count);
  reply[5] = reply[6] = reply[7] = 0;
  auto* items = reinterpret_cast<ConfigItem*>(reply + 8);
  bool hidden[256] = {};
  for (int i = 0; i < count; ++i) {
    std::memcpy(items[i].key, p + 8 + kRequestKeySize * i, kRequestKeySize);
    // A key may arrive without a terminator; its last byte is forced to zero.
    items[i].key[kRequestKeySize - 1] = 0;
    std::memset(items[i].value, 0, sizeof items[i].value);
    // A hidden key reaches the channel blank, so its value is never fetched.
    hidden[i] = !logged_in_with_device_password(c) && is_password_key(items[i]);
    if (hidden[i]) items[i].key[0] = 0;
  }
  c.copy->call([&](const ChannelRecord& r) { r.get_items(r.user, items, count); });
  for (int i = 0; i < count; ++i) {
    if (hidden[i]) {
      // The key name goes back with a blank value, so the viewer sees the item but not its value.
      std::memcpy(items[i].key, kPasswordKey, std::strlen(kPasswordKey));
      std::memset(items[i].value, 0, sizeof items[i].value);
    }
    answer_own_keys(c, items[i]);
    items[i].value[sizeof items[i].value - 1] = 0;
  }
  int result = send_reply(c, NvCode::kItemsReply, 8 + uint32_t(sizeof(ConfigItem)) * count);
  // The reply buffer is wiped after sending, since it may hold a device token or setting values.
  secure_wipe(reply, 8 + sizeof(ConfigItem) * size_t(count));
  return result;
}

int handle_set_items(Connection& c, uint8_t* request) {
  uint8_t* p = nv_payload(request);
  uint32_t length = nv_payload_length(request);
  int count = p[0];
  // The items follow the one-byte count directly, so count 2 needs 1 + 2 × sizeof(ConfigItem)
  // bytes; any other length ends the connection.
  if (length != 1 + uint32_t(sizeof(ConfigItem)) * count) return kHandlerCloseNow;
  if (!logged_in_with_password(c)) {
    // Without a password login, the request is wiped and dropped while the connection stays open.
    secure_wipe(p, length);
    return kHandlerGoOn;
  }
  auto* items = reinterpret_cast<ConfigItem*>(p + 1);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    items[i].key[sizeof items[i].key - 1] = 0;
    items[i].value[sizeof items[i].value - 1] = 0;
    // For other logins, password items are dropped and the rest move forward in order, so the
    // channel gets only the first kept entries.
    if (!logged_in_with_device_password(c) && is_password_key(items[i])) continue;
    if (kept != i) std::memcpy(&items[kept], &items[i], sizeof(ConfigItem));
    ++kept;
  }
  c.copy->call([&](const ChannelRecord& r) { r.set_items(r.user, items, kept); });
  secure_wipe(p, length);
  return kHandlerGoOn;
}

}  // namespace pinewell

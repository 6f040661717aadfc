// The LAN search: a viewer on the local network asks every device (scope 0:
// one reply per registered channel) or one device by its identifier (scope
// 1) to make itself known; the device answers with its status. Each reply
// is sent three times, so a small request draws many bytes: searches are
// answered only when they come from a directly connected subnet or a
// private address range, never from the internet through a mapped port.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pinewell {

constexpr int kLanReplySize = 128;
constexpr int kLanReplyCopies = 3;
constexpr int kLanScopeChannels = 0;
constexpr int kLanScopeDevice = 1;

using LanReply = std::array<uint8_t, kLanReplySize>;

struct LanSearchRequest {
  int scope = 0;
  char uid[32] = {};  // zero-terminated
};

// What every reply reports about the device.
struct LanDeviceStatus {
  const char* uid = "";
  const char* server_name = "";
  uint16_t channel_word = 0;
  uint8_t online = 0;
  uint32_t heartbeat_reply_time = 0;  // seconds since 1970
  uint8_t bridges = 0;
  uint8_t relaying = 0;
  uint32_t nat_type = 0;
  uint16_t rate_72h = 0, rate_24h = 0, rate_1h = 0;
  uint16_t delay = 0;
};

// False when the 45-byte payload does not begin with the search tag.
bool lan_search_parse(const uint8_t* payload, int length, LanSearchRequest* out);

// The replies the request calls for: scope 0 one per registered channel of
// the directory, scope 1 one when the identifier is the device's.
std::vector<LanReply> lan_search_replies(const LanSearchRequest& request,
                                         const LanDeviceStatus& device);

// IPv4 subnets this host sits on (network order).
struct Subnet {
  uint32_t address = 0;
  uint32_t mask = 0;
};
using SubnetLister = std::vector<Subnet> (*)();
std::vector<Subnet> interface_subnets();
// Test seam: where the subnets come from (null restores the interfaces').
void set_subnet_lister(SubnetLister lister);

// Whether a search from `ip` (network order) is answered: a private range
// (10/8, 172.16/12, 192.168/16) or a directly connected subnet. The
// subnets are listed at most once a second (`now` is the tick).
bool lan_source_allowed(uint32_t ip, uint32_t now);
// Whether `ip` lies on one of the subnets this host sits on.
bool on_own_subnet(uint32_t ip, uint32_t now);

// Each search draws several replies, so a source is answered at most once a
// second; a flood of searches, from one address or many, draws no more.
constexpr uint32_t kLanAnswerEveryMs = 1000;
constexpr size_t kLanSourcesKept = 256;

class LanAnswerLimit {
 public:
  // True when `ip` may be answered now (and counts the answer).
  bool allow(uint32_t ip, uint32_t now);

 private:
  struct Answered {
    uint32_t ip;
    uint32_t tick;
  };
  std::vector<Answered> answered_;
};

}  // namespace pinewell

/*
 * Answers LAN searches. lan_search_parse checks the tag and reads the scope and identifier, and
 * lan_search_replies builds 128-byte replies from the directory and the device status. Whether a
 * source is answered is decided separately in two ways. lan_source_allowed accepts private ranges,
 * or addresses on this host's subnets, which come from a swappable lister and are cached for a
 * second. LanAnswerLimit spaces out answers to each source. The subnet cache is a shared static
 * guarded by its own mutex; the answer limit takes no lock of its own.
 */
#include "libpinewell/lan_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "libpinewell/address_ranges.h"
#include "libpinewell/byte_order.h"
#include "libpinewell/channel_directory.h"

namespace pinewell {
namespace {

constexpr char kTag[] = "DUROVARIZAV";  // with its terminating zero: 12 bytes
constexpr int kTagSize = 12;
constexpr int kNameField = 32;

std::atomic<SubnetLister> subnet_lister{interface_subnets};

constexpr uint32_t kSubnetsKeptMs = 1000;

// The subnets last listed, and when.
struct SubnetCache {
  std::mutex lock;
  std::vector<Subnet> subnets;
  uint32_t tick = 0;
  bool valid = false;
};
SubnetCache& subnet_cache() {
  static SubnetCache cache;
  return cache;
}

// At most field_size - 1 bytes are copied and no terminator is written; the zeroed reply supplies
// it. A 40-character uid fills bytes 12..42, and byte 43 stays 0.
void put_text(uint8_t* field, const char* text, size_t field_size) {
  size_t length = strnlen(text, field_size - 1);
  std::memcpy(field, text, length);
}

// The fields every reply shares; the per-channel ones are filled after.
LanReply reply_base(const LanDeviceStatus& device) {
  // Layout: tag at 0, uid at 12..43, name at 44..75, channel word at 76, bytes 78 and 101 fixed at
  // 1, heartbeat time at 80, NAT type at 88. Channel replies add counters at 84 and 85, rates and
  // delay from 92, and the model block at 104.
  LanReply reply{};
  uint8_t* r = reply.data();
  std::memcpy(r, kTag, kTagSize);
  put_text(r + 12, device.uid, 32);
  r[78] = 1;
  r[79] = device.online;
  put_u32le(r + 80, device.heartbeat_reply_time);
  put_u32le(r + 88, device.nat_type);
  r[101] = 1;
  return reply;
}

LanReply channel_reply(const LanDeviceStatus& device, int channel, const DirectoryEntry& entry) {
  LanReply reply = reply_base(device);
  uint8_t* r = reply.data();
  put_text(r + 44, entry.name, kNameField);
  put_u16le(r + 76, uint16_t(channel));
  r[84] = device.bridges;
  r[85] = device.relaying;
  put_u16le(r + 92, device.rate_72h);
  put_u16le(r + 94, device.rate_24h);
  put_u16le(r + 96, device.rate_1h);
  put_u16le(r + 98, device.delay);
  model_block_bytes(entry.model, r + 104);
  return reply;
}

LanReply device_reply(const LanDeviceStatus& device) {
  LanReply reply = reply_base(device);
  put_text(reply.data() + 44, device.server_name, kNameField);
  put_u16le(reply.data() + 76, device.channel_word);
  return reply;
}

}  // namespace

bool lan_search_parse(const uint8_t* payload, int length, LanSearchRequest* out) {
  // Only the tag, the scope byte 12 and the 31 identifier bytes from 13 are read; the identifier
  // is terminated at byte 31 whatever the sender put there.
  if (length < 45 || std::memcmp(payload, kTag, kTagSize) != 0) return false;
  out->scope = payload[12];
  std::memcpy(out->uid, payload + 13, 31);
  out->uid[31] = 0;
  return true;
}

std::vector<LanReply> lan_search_replies(const LanSearchRequest& request,
                                         const LanDeviceStatus& device) {
  std::vector<LanReply> replies;
  // Scope 0 answers for every registered channel regardless of the identifier; any scope other
  // than 0 or 1 draws no reply.
  if (request.scope == kLanScopeChannels) {
    for (const auto& [channel, entry] : directory_registered())
      replies.push_back(channel_reply(device, channel, entry));
  } else if (request.scope == kLanScopeDevice && std::strcmp(request.uid, device.uid) == 0) {
    replies.push_back(device_reply(device));
  }
  return replies;
}

std::vector<Subnet> interface_subnets() {
  std::vector<Subnet> subnets;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return subnets;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
    // Interfaces that are down, lack an address or mask, or are not IPv4 are skipped.
    if (!(i->ifa_flags & IFF_UP)) continue;
    uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
    // A mask of 0 would make the whole internet "directly connected".
    if (mask == 0) continue;
    subnets.push_back(
        Subnet{reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, mask});
  }
  freeifaddrs(list);
  return subnets;
}

void set_subnet_lister(SubnetLister lister) {
  subnet_lister.store(lister ? lister : interface_subnets);
  SubnetCache& cache = subnet_cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  // The cache is dropped, so the next check lists subnets from the new lister at once.
  cache.valid = false;
}

bool lan_source_allowed(uint32_t ip, uint32_t now) {
  return in_private_range(ip) || on_own_subnet(ip, now);
}

bool on_own_subnet(uint32_t ip, uint32_t now) {
  SubnetCache& cache = subnet_cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  // The unsigned difference survives a tick wrap: tick 4294967000 and now 200 differ by 496, so
  // the list is kept.
  if (!cache.valid || now - cache.tick >= kSubnetsKeptMs) {
    cache.subnets = subnet_lister.load()();
    cache.tick = now;
    cache.valid = true;
  }
  for (const Subnet& subnet : cache.subnets)
    if (in_subnet(ip, subnet.address, subnet.mask)) return true;
  return false;
}

bool LanAnswerLimit::allow(uint32_t ip, uint32_t now) {
  auto it = std::find_if(answered_.begin(), answered_.end(),
                         [&](const Answered& a) { return a.ip == ip; });
  if (it != answered_.end()) {
    // A refused search leaves the tick unchanged. If a source was answered at 1000, a search at
    // 1500 is refused, and one at 2000 is answered and restamps the entry.
    if (now - it->tick < kLanAnswerEveryMs) return false;
    it->tick = now;
    return true;
  }
  // Only the last second counts; beyond the table's size the source
  // answered longest ago makes room.
  std::erase_if(answered_, [&](const Answered& a) { return now - a.tick >= kLanAnswerEveryMs; });
  // When 256 sources were all answered within the last second, the one answered longest ago is
  // removed so that the new source can enter.
  if (answered_.size() >= kLanSourcesKept) {
    answered_.erase(std::min_element(answered_.begin(), answered_.end(),
                                     [&](const Answered& a, const Answered& b) {
                                       return now - a.tick > now - b.tick;
                                     }));
  }
  answered_.push_back(Answered{ip, now});
  return true;
}

}  // namespace pinewell

/*
 * Lists the hardware addresses of the machine's network interfaces through getifaddrs, unless a
 * test has injected a list. Both functions share test_macs under test_macs_lock. While a list is
 * set, adapter_macs returns a copy of it and never reads the real interfaces.
 */
#include "platform/base/adapters.h"

#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>

namespace platform {

static std::mutex test_macs_lock;
static std::optional<std::vector<MacAddress>> test_macs;

void set_test_adapter_macs(std::optional<std::vector<MacAddress>> macs) {
  std::lock_guard<std::mutex> guard(test_macs_lock);
  test_macs = std::move(macs);
}

std::vector<MacAddress> adapter_macs() {
  {
    std::lock_guard<std::mutex> guard(test_macs_lock);
    // The lock is released before getifaddrs runs, so a slow interface query never holds it.
    if (test_macs) return *test_macs;
  }
  std::vector<MacAddress> out;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (struct ifaddrs* i = list; i; i = i->ifa_next) {
    // Only AF_PACKET entries carry the link-layer address; the IPv4 and IPv6 entries of the same
    // interface are skipped.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET) continue;
    if (i->ifa_flags & IFF_LOOPBACK) continue;
    auto* ll = reinterpret_cast<struct sockaddr_ll*>(i->ifa_addr);
    // Hardware addresses of any length other than 6 bytes do not fit a MacAddress and are dropped.
    if (ll->sll_halen != 6) continue;
    MacAddress mac;
    std::memcpy(mac.data(), ll->sll_addr, 6);
    bool all_zero = true;
    for (uint8_t b : mac) all_zero = all_zero && b == 0;
    if (!all_zero) out.push_back(mac);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace platform

/*
 * Tells IPv4 addresses, all in network order, by masking them against fixed ranges kept in host
 * order and converted with htonl at each comparison, so one table serves any byte order.
 * far_address joins the near-range table with the device's own subnets, unless a rule has been
 * set, which then decides alone.
 */
#include "libpinewell/address_ranges.h"

#include <arpa/inet.h>

#include <atomic>

#include "libpinewell/lan_search.h"

namespace pinewell {
namespace {

struct Range {
  uint32_t address;  // host order
  uint32_t mask;
};

constexpr Range kNearRanges[] = {
    {0x00000000, 0xFF000000},  // 0/8
    {0x0A000000, 0xFF000000},  // 10/8
    {0x64400000, 0xFFC00000},  // 100.64/10
    {0x7F000000, 0xFF000000},  // 127/8
    {0xA9FE0000, 0xFFFF0000},  // 169.254/16
    {0xAC100000, 0xFFF00000},  // 172.16/12
    {0xC0A80000, 0xFFFF0000},  // 192.168/16
    {0xE0000000, 0xE0000000},  // 224/3
};

// Atomic so that a rule can be set while other threads call far_address.
std::atomic<FarAddressRule> far_rule{nullptr};

}  // namespace

bool in_subnet(uint32_t ip, uint32_t address, uint32_t mask) {
  return (ip & mask) == (address & mask);
}

bool in_private_range(uint32_t ip) {
  return in_subnet(ip, htonl(0x0A000000), htonl(0xFF000000)) ||  // 10/8
         in_subnet(ip, htonl(0xAC100000), htonl(0xFFF00000)) ||  // 172.16/12
         in_subnet(ip, htonl(0xC0A80000), htonl(0xFFFF0000));    // 192.168/16
}

bool in_near_range(uint32_t ip) {
  for (const Range& r : kNearRanges)
    if (in_subnet(ip, htonl(r.address), htonl(r.mask))) return true;
  return false;
}

bool far_address(uint32_t ip, uint32_t now) {
  // A set rule replaces the whole test, the own-subnet check included.
  if (FarAddressRule rule = far_rule.load()) return rule(ip);
  // The fixed ranges are tried first; on_own_subnet runs only for addresses outside all of them.
  return !in_near_range(ip) && !on_own_subnet(ip, now);
}

void set_far_address_rule(FarAddressRule rule) { far_rule.store(rule); }

}  // namespace pinewell

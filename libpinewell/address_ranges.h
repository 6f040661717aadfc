// Address ranges (IPv4, network order) that tell the device's own network
// from the internet.
#pragma once
#include <cstdint>

namespace pinewell {

bool in_subnet(uint32_t ip, uint32_t address, uint32_t mask);
// 10/8, 172.16/12, 192.168/16.
bool in_private_range(uint32_t ip);
// Never an internet host's address: a private range, loopback (127/8),
// link-local (169.254/16), shared address space of carrier NAT
// (100.64/10), "this network" (0/8), multicast and reserved (224/3).
bool in_near_range(uint32_t ip);

// Whether `ip` is an internet host's, as far as the device can tell: in no
// range above and on none of its own subnets (`now` is the tick; the
// subnets are listed at most once a second). A session that the rendezvous
// server sets up brings a viewer from the internet: its viewer and relay
// must be such addresses. A viewer on the device's own network connects
// directly and logs in with the device's password.
bool far_address(uint32_t ip, uint32_t now);

// Test seam: what far_address answers, for tests whose "internet" is the
// loopback network; null restores the rule above.
using FarAddressRule = bool (*)(uint32_t ip);
void set_far_address_rule(FarAddressRule rule);

}  // namespace pinewell

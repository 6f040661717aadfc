// The network adapters' hardware addresses, in place of the NetBIOS adapter
// status query. Tests inject their own list.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

using MacAddress = std::array<uint8_t, 6>;

// Ethernet-like adapters in interface order; loopback and all-zero
// addresses are left out.
std::vector<MacAddress> adapter_macs();

// Replaces what adapter_macs returns; nullopt goes back to the real list.
void set_test_adapter_macs(std::optional<std::vector<MacAddress>> macs);

}  // namespace platform

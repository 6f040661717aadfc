// The device identifier is made from a network adapter's address: on a
// machine whose only interface is loopback there is none, and a test that
// needs one skips, saying why.
#pragma once
#include "platform/base/adapters.h"

namespace test_support {

inline bool no_network_adapter() { return platform::adapter_macs().empty(); }

constexpr const char* kNoNetworkAdapter =
    "no network interface but loopback: the device has no identifier, which is made from an adapter's address";

}  // namespace test_support

// A machine the tests know: the password the program sets at its first
// start, and one network adapter, whose address makes the identifier the
// tests expect. Both are undone when it goes.
#pragma once
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/base/adapters.h"

namespace test_support {

class KnownMachine {
 public:
  KnownMachine() {
    setenv("TARNWICK_DEFAULT_PASSWORD", "first-pw", 1);
    platform::set_test_adapter_macs(std::vector<platform::MacAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}});
  }
  ~KnownMachine() {
    platform::set_test_adapter_macs(std::nullopt);
    unsetenv("TARNWICK_DEFAULT_PASSWORD");
  }
  KnownMachine(const KnownMachine&) = delete;
  KnownMachine& operator=(const KnownMachine&) = delete;
};

}  // namespace test_support

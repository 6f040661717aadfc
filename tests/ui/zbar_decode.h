// What the real zbarimg reads from a picture of a QR code.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/base/process.h"

namespace test_support {

// The symbol's text in `image`; a failure is added when none is found.
inline std::string zbar_decode(const std::string& image) {
  std::string text;
  // zbarimg chatters about D-Bus on stderr; only its stdout is the symbol.
  int status = platform::run_program(
      "/bin/sh", {"-c", "exec zbarimg --raw -q -Sbinary \"$0\" 2>/dev/null", image}, 30000, &text);
  EXPECT_EQ(status, 0) << "no symbol found in " << image;
  return text;
}

}  // namespace test_support

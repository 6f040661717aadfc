#include "ui/login_check.h"

#include <cstring>

#include "platform/gui/windows.h"
#include "store/config_files.h"

namespace {

// Compares the whole 32-byte fields, so the time taken says nothing about
// how much of a guess was right.
bool same_password(const char* a, const char* b) {
  char left[32] = {}, right[32] = {};
  std::memcpy(left, a, strnlen(a, sizeof left - 1));
  std::memcpy(right, b, strnlen(b, sizeof right - 1));
  // A guess longer than the field could never be the password.
  unsigned diff = std::strlen(a) >= sizeof left ? 1u : 0u;
  for (size_t i = 0; i < sizeof left; ++i) diff |= unsigned(uint8_t(left[i]) ^ uint8_t(right[i]));
  volatile unsigned sink = diff;
  return sink == 0;
}

}  // namespace

int check_login_password(const char* password) {
  char stored[32] = {};
  sysconf_get_password(stored);
  // An empty stored password (no random source gave the first one) lets
  // nobody in, not everybody.
  bool ok = password && stored[0] != '\0' && same_password(password, stored);
  ::OutputDebugStringA(ok ? "login ok\n" : "login fail\n");
  return ok ? 0 : -1;
}

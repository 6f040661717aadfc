#include "ui/login_check.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "libpinewell/token_bucket.h"
#include "platform/gui/windows.h"
#include "store/config_files.h"

namespace {

// A line for every wrong password would let a guessing flood fill the log:
// a few lines at once, then one every two seconds (the pace of the
// server's lines about refused logins), each counting the wrong passwords
// not written about since the line before.
class FailLines {
 public:
  void write(uint32_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!budget_.take(now)) {
      ++unwritten_;
      return;
    }
    char line[64] = "login fail\n";
    if (unwritten_ > 0) std::snprintf(line, sizeof line, "login fail (%d more since)\n", unwritten_);
    ::OutputDebugStringA(line);
    unwritten_ = 0;
  }

 private:
  std::mutex lock_;
  pinewell::TickBudget budget_{pinewell::TokenBucket(10, 0.5)};
  int unwritten_ = 0;
};

FailLines& fail_lines() {
  static FailLines lines;
  return lines;
}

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
  if (ok)
    ::OutputDebugStringA("login ok\n");
  else
    fail_lines().write(::GetTickCount());
  return ok ? 0 : -1;
}

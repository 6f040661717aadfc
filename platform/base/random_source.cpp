#include "platform/base/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace platform {

bool fill_random(void* out, size_t size) {
  auto* bytes = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < size) {
    // Blocks only until the kernel's pool is first seeded, early at boot.
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n > 0) got += size_t(n);
    else if (n < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace platform

// Bytes from the operating system's random source, for secrets that must
// not be guessed (never a seeded generator).
#pragma once
#include <cstddef>

namespace platform {

// Fills `size` bytes; false when the system has no random source to give,
// and then `out` must not be used.
bool fill_random(void* out, size_t size);

}  // namespace platform

/*
 * Reads environment variables with getenv; an empty value counts as unset for env_setting but not
 * for env_is_set.
 */
#include "platform/base/settings.h"

#include <cstdlib>

namespace platform {

std::string env_setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace platform

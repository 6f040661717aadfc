// Settings the program takes from its environment. Every variable read here
// is documented in the README.
#pragma once
#include <string>

namespace platform {

// The value of an environment variable, or `fallback` when unset or empty.
std::string env_setting(const char* name, const char* fallback);

}  // namespace platform

// Settings the program takes from its environment. Every variable read here
// is documented in the README.
#pragma once
#include <string>

namespace platform {

// The value of an environment variable, or `fallback` when unset or empty.
std::string env_setting(const char* name, const char* fallback);
// Whether the variable is set at all, also when it is set empty.
bool env_is_set(const char* name);

}  // namespace platform

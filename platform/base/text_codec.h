// "ANSI" text inside the program is GBK (code page 936); the remote-access
// boundary, the file system and the screen speak UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Bytes that cannot be converted become '?'.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace platform

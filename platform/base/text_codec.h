// "ANSI" text inside the program is GBK (code page 936); the remote-access
// boundary, the file system and the screen speak UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// A character that cannot be converted (one the other code lacks, or a
// broken sequence) becomes one '?', however many bytes it took.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

// The UTF-8 text in GBK, only when every character has a GBK form: false
// (and `gbk` untouched) when one has none or the text is not UTF-8.
bool utf8_to_gbk_exact(std::string_view utf8, std::string* gbk);

}  // namespace platform

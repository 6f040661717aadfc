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

// Text the user typed, in GBK. A character GBK lacks becomes
// kLostCharacterGbk: a pair shaped like a GBK character that names none.
// It shows as "?" wherever the text is drawn, but unlike a typed "?" it
// lets the program see that a character was lost (gbk_converts_exactly).
inline constexpr char kLostCharacterGbk[] = "\xA1\x40";
std::string typed_utf8_to_gbk(std::string_view utf8);

// True when every character of the GBK text has a UTF-8 form: false for
// text holding a lost character or a broken sequence.
bool gbk_converts_exactly(std::string_view gbk);

}  // namespace platform

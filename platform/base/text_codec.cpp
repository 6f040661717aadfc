#include "platform/base/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

bool in_range(unsigned char c, unsigned low, unsigned high) { return c >= low && c <= high; }

// Bytes of the UTF-8 character at `s`: its whole length when it is well
// formed (but has no form in the other code), else 1.
size_t utf8_character_length(const unsigned char* s, size_t left) {
  size_t length = in_range(s[0], 0xC2, 0xDF) ? 2 : in_range(s[0], 0xE0, 0xEF) ? 3 : in_range(s[0], 0xF0, 0xF4) ? 4 : 1;
  if (length > left) return 1;
  for (size_t i = 1; i < length; ++i)
    if (!in_range(s[i], 0x80, 0xBF)) return 1;
  return length;
}

// A GBK character is a lead byte 0x81..0xFE and a trail byte
// 0x40..0xFE other than 0x7F; anything else counts one byte.
size_t gbk_character_length(const unsigned char* s, size_t left) {
  if (left >= 2 && in_range(s[0], 0x81, 0xFE) && in_range(s[1], 0x40, 0xFE) && s[1] != 0x7F) return 2;
  return 1;
}

using CharacterLength = size_t (*)(const unsigned char*, size_t);

class Output {
 public:
  explicit Output(size_t expected) : text_(expected * 4 + 16, '\0'), at_(text_.data()), left_(text_.size()) {}
  char** at() { return &at_; }
  size_t* left() { return &left_; }
  void grow() {
    size_t used = size_t(at_ - text_.data());
    text_.resize(text_.size() * 2);
    at_ = text_.data() + used;
    left_ = text_.size() - used;
  }
  void put(char c) {
    if (left_ == 0) grow();
    *at_++ = c;
    --left_;
  }
  std::string take() {
    text_.resize(size_t(at_ - text_.data()));
    return std::move(text_);
  }

 private:
  std::string text_;
  char* at_;
  size_t left_;
};

// The converted text; `replaced` counts the characters that became
// `stand_in` ('?' unless said otherwise).
std::string convert(std::string_view in, const char* from, const char* to, CharacterLength length_of,
                    size_t* replaced, std::string_view stand_in = "?") {
  *replaced = 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return std::string(in);
  Output out(in.size());
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, out.at(), out.left()) != (size_t)-1) break;
    if (errno == E2BIG) {
      out.grow();
      continue;
    }
    // A character with no form in the other code, a broken sequence, or a
    // character cut off at the end (EINVAL): one '?' for it.
    size_t skip = errno == EINVAL ? src_left : length_of(reinterpret_cast<const unsigned char*>(src), src_left);
    for (char c : stand_in) out.put(c);
    ++*replaced;
    src += skip;
    src_left -= skip;
  }
  iconv_close(cd);
  return out.take();
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) {
  size_t replaced;
  return convert(gbk, "GBK", "UTF-8", gbk_character_length, &replaced);
}

std::string utf8_to_gbk(std::string_view utf8) {
  size_t replaced;
  return convert(utf8, "UTF-8", "GBK", utf8_character_length, &replaced);
}

bool utf8_to_gbk_exact(std::string_view utf8, std::string* gbk) {
  size_t replaced;
  std::string converted = convert(utf8, "UTF-8", "GBK", utf8_character_length, &replaced);
  if (replaced != 0) return false;
  *gbk = std::move(converted);
  return true;
}

std::string typed_utf8_to_gbk(std::string_view utf8) {
  size_t replaced;
  return convert(utf8, "UTF-8", "GBK", utf8_character_length, &replaced, kLostCharacterGbk);
}

bool gbk_converts_exactly(std::string_view gbk) {
  size_t replaced;
  convert(gbk, "GBK", "UTF-8", gbk_character_length, &replaced);
  return replaced == 0;
}

}  // namespace platform

/*
 * Finds a caption's mnemonic key by scanning GBK text byte by byte, stepping over each double-byte
 * pair whole, and matches a typed printable ASCII character against it in either case.
 */
#include "platform/gui/mnemonic.h"

#include <cctype>

namespace platform::gui {

namespace {

bool starts_double_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

int mnemonic_of(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (starts_double_byte(c)) {
      ++i;
      continue;
    }
    // A trailing '&' has nothing after it, so the scan ends there with no mnemonic.
    if (c != '&' || i + 1 >= text.size()) continue;
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (next == '&') {
      ++i;
      continue;
    }
    if (starts_double_byte(next) || next < 0x20) return 0;
    return std::tolower(next);
  }
  return 0;
}

bool is_mnemonic(const std::string& text, unsigned typed) {
  // Control characters (Ctrl+letter, Tab, Enter) are never mnemonics.
  if (typed < 0x20 || typed > 0x7E) return false;
  int m = mnemonic_of(text);
  return m != 0 && m == std::tolower(int(typed));
}

}  // namespace platform::gui

// Mnemonics: the character after a single '&' in a caption ("&&" stands
// for the ampersand itself) is the key that chooses the control or item.
#pragma once
#include <string>

namespace platform::gui {

// The lower-cased mnemonic of "ANSI" (GBK) text, or 0 when it has none. A
// double-byte character is stepped over whole, so its second byte is never
// taken for an '&' or a letter; a double-byte mnemonic counts as none, as
// no single key types it.
int mnemonic_of(const std::string& text);

// Whether a typed character (WM_CHAR / WM_SYSCHAR) is the mnemonic of
// `text`, in either case.
bool is_mnemonic(const std::string& text, unsigned typed);

}  // namespace platform::gui

// Fonts for drawing text: the Windows face names our code asks for are
// mapped to installed fonts through fontconfig, glyphs come from FreeType,
// and characters the chosen face lacks (the Chinese texts) come from a CJK
// font. Called with the layer lock held.
#pragma once
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace platform::gdi {

struct Glyph {
  int left = 0;     // from the pen position to the bitmap's left edge
  int top = 0;      // from the baseline up to the bitmap's top edge
  int width = 0;
  int height = 0;
  int advance = 0;  // pixels
  pixman_image_t* mask = nullptr;  // a8 coverage, null for blank glyphs
  std::vector<uint32_t> bits;      // storage of the mask (4-byte aligned rows)
};

class ResolvedFont {
 public:
  virtual ~ResolvedFont() = default;
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int average_width = 0;
  int max_width = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  int underline_position = 0;  // below the baseline, pixels
  int line_thickness = 1;
  std::string family;          // the installed family used for Latin text
  int height() const { return ascent + descent; }
  virtual const Glyph& glyph(char32_t cp) = 0;
};

// The font for a LOGFONT; the same object for equal LOGFONTs.
ResolvedFont& resolve_font(const LOGFONTA& lf);

// Text of our code ("ANSI" GBK bytes) as Unicode code points.
std::u32string decode_ansi(std::string_view gbk);

// A font whose few glyphs the layer draws itself ("Marlett"), or null.
std::unique_ptr<ResolvedFont> make_symbol_font(const LOGFONTA& lf);

// The installed family a Windows face name maps to (for tests and logs).
std::string mapped_family(const char* face_gbk);

}  // namespace platform::gdi

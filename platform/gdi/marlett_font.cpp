// The "Marlett" symbol font is not installed here: the few glyphs our menus
// draw with it are drawn by us, as coverage masks in a square cell of the
// font's height. '0' minimise bar, '1' maximise box, '2' restore boxes,
// 'r' close cross, 'b' check mark, 'i' bullet; other characters are blank.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "platform/gdi/font_engine.h"

namespace platform::gdi {

namespace {

// A symbol font drawn here. Each glyph is an 8-bit coverage mask in a square cell of size_ pixels,
// built on first request and kept until the font is destroyed.
class MarlettFont final : public ResolvedFont {
 public:
  explicit MarlettFont(const LOGFONTA& lf) {
    // A height of 0 means 13, negative heights count by their magnitude, and the cell is at least
    // 4 pixels. The whole cell lies above the baseline, with no descent.
    size_ = std::max(4, int(std::labs(lf.lfHeight ? lf.lfHeight : 13)));
    ascent = size_;
    descent = 0;
    average_width = max_width = size_;
    weight = lf.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
    family = "Marlett";
  }
  ~MarlettFont() override {
    for (auto& [cp, g] : cache_)
      if (g.mask) pixman_image_unref(g.mask);
  }

  // Glyphs are cached per code point. References into an unordered_map stay valid across later
  // inserts, so the returned glyph lives as long as the font.
  const Glyph& glyph(char32_t cp) override {
    auto it = cache_.find(cp);
    if (it != cache_.end()) return it->second;
    Glyph& g = cache_[cp];
    g.advance = size_;
    draw(cp, &g);
    return g;
  }

 private:
  void draw(char32_t cp, Glyph* g) {
    // m is the margin and t is the stroke thickness, which is one more when bold. For s = 13, m =
    // 3 and t = 1, or 2 if bold.
    const int s = size_, m = std::max(1, s / 4), t = std::max(1, s / 10) + (weight == FW_BOLD ? 1 : 0);
    // Rows are rounded up to a multiple of 4 bytes, as pixman requires; for example, 13 becomes
    // 16.
    int stride = (s + 3) & ~3;
    std::vector<uint8_t> px(size_t(stride) * s, 0);
    auto set = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < s && y < s) px[size_t(y) * stride + x] = 255;
    };
    auto box = [&](int l, int tp, int r, int b) {
      for (int y = tp; y < b; ++y)
        for (int x = l; x < r; ++x) set(x, y);
    };
    // The top edge takes its own thickness so that window boxes get a heavier title bar.
    auto outline = [&](int l, int tp, int r, int b, int top_thickness) {
      box(l, tp, r, tp + top_thickness);
      box(l, b - t, r, b);
      box(l, tp, l + t, b);
      box(r - t, tp, r, b);
    };
    // A thick line from (x0, y0) to (x1, y1).
    auto line = [&](double x0, double y0, double x1, double y1) {
      // Uses twice as many steps as the longer axis span, so consecutive stamps of the pen square
      // overlap and leave no gaps.
      int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2) + 1;
      for (int i = 0; i <= steps; ++i) {
        double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        box(int(std::lround(x - t / 2.0)), int(std::lround(y - t / 2.0)), int(std::lround(x - t / 2.0)) + t,
            int(std::lround(y - t / 2.0)) + t);
      }
    };
    switch (cp) {
      case U'0': box(m, s - m - 2 * t, s - m, s - m); break;
      case U'1': outline(m, m, s - m, s - m, 2 * t); break;
      case U'2': {
        // d sets how far the back window sits up and to the right of the front one.
        int d = std::max(2, s / 6);
        outline(m + d, m, s - m, s - m - d, 2 * t);
        box(m, m + d, s - m - d, s - m);  // the front window covers the back one
        // Hollows out the front window, leaving a top edge of 2t and the other edges of t.
        for (int y = m + d + 2 * t; y < s - m - t; ++y)
          for (int x = m + t; x < s - m - d - t; ++x) px[size_t(y) * stride + x] = 0;
        break;
      }
      case U'r': line(m, m, s - m - 1, s - m - 1); line(s - m - 1, m, m, s - m - 1); break;
      case U'b': line(m, s * 0.5, s * 0.42, s - m - 1); line(s * 0.42, s - m - 1, s - m - 1, m); break;
      case U'i': {
        double c = (s - 1) / 2.0, r = std::max(1.5, s / 6.0);
        for (int y = 0; y < s; ++y)
          for (int x = 0; x < s; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= r * r) set(x, y);
        break;
      }
      // Unknown characters keep only their advance and get no mask, so they draw as blank space.
      default: return;
    }
    g->left = 0;
    // Setting top = s puts the whole cell above the baseline, which matches ascent.
    g->top = s;
    g->width = s;
    g->height = s;
    g->bits.assign(size_t(stride / 4) * s, 0);
    std::memcpy(g->bits.data(), px.data(), px.size());
    // pixman reads the mask from g->bits in place, so that buffer must stay in the cached glyph.
    // The destructor releases the image.
    g->mask = pixman_image_create_bits(PIXMAN_a8, s, s, g->bits.data(), stride);
  }

  int size_ = 13;
  std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace

std::unique_ptr<ResolvedFont> make_symbol_font(const LOGFONTA& lf) {
  // Only the face name Marlett, in any letter case, gets this font; any other name returns null.
  if (strncasecmp(lf.lfFaceName, "Marlett", LF_FACESIZE) != 0) return nullptr;
  return std::make_unique<MarlettFont>(lf);
}

}  // namespace platform::gdi

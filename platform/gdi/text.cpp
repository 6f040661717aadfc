// Text: TextOut, ExtTextOut, DrawText and the measuring calls. Strings are
// "ANSI" (GBK) and are decoded here, where they are drawn.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/font_engine.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace {

ResolvedFont& font_of_state(const DCState& st) {
  if (st.font) return resolve_font(st.font->lf);
  // Without a selected font, a LOGFONT of height -12 is resolved (negative height gives the
  // character height in GDI).
  LOGFONTA lf{};
  lf.lfHeight = -12;
  return resolve_font(lf);
}

int run_width(ResolvedFont& f, std::u32string_view s) {
  int w = 0;
  // Width is the plain sum of advances, with no kerning; an empty string measures 0.
  for (char32_t cp : s) w += f.glyph(cp).advance;
  return w;
}

bool is_cjk(char32_t cp) {
  // These ranges mark characters that wrap may break before and after without a space.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}

// Draws glyphs with their baseline at surface row `baseline`, starting at
// surface column x. `underline_at` (an index into s) gets a prefix underline.
void draw_run(const Canvas& c, ResolvedFont& f, int x, int baseline, std::u32string_view s,
              COLORREF color, int underline_at = -1) {
  Surface& surface = *c.surface;
  uint32_t px = pixel_for_target(surface, color);
  pixman_color_t pc = pixman_color_from_pixel(px);
  // One solid source in the target's colour serves every glyph of the run and is released after
  // the loop.
  pixman_image_t* solid = pixman_image_create_solid_fill(&pc);
  int pen = x;
  int underline_x0 = 0, underline_x1 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const Glyph& g = f.glyph(s[i]);
    if (g.mask) {
      // g.top is measured upward from the baseline, so the bitmap's top row lies that far above
      // it.
      int gx = pen + g.left, gy = baseline - g.top;
      if (surface.mono()) {
        // A monochrome target takes the glyph's solid part only.
        const auto* m = reinterpret_cast<const uint8_t*>(g.bits.data());
        // Glyph masks hold one byte per pixel, with rows padded to 4 bytes: width 5 gives stride
        // 8.
        int stride = (g.width + 3) & ~3;
        for (int yy = 0; yy < g.height; ++yy)
          for (int xx = 0; xx < g.width; ++xx)
            if (m[size_t(yy) * stride + xx] >= 128) plot(c, gx + xx, gy + yy, color, R2_COPYPEN);
      } else {
        composite_over(c, solid, 0, 0, gx, gy, g.width, g.height, PIXMAN_OP_OVER, g.mask, 0, 0);
      }
    }
    // The prefix character's span is noted here and underlined after all glyphs are drawn.
    if (int(i) == underline_at) {
      underline_x0 = pen;
      underline_x1 = pen + g.advance;
    }
    pen += g.advance;
  }
  pixman_image_unref(solid);
  int thick = f.line_thickness;
  // Underline and strike-out span the whole run, pen - x being the summed advances.
  if (f.underline) fill_solid(c, x, baseline + f.underline_position, pen - x, thick, color);
  if (f.strike_out) fill_solid(c, x, baseline - f.ascent / 3, pen - x, thick, color);
  // The prefix underline is skipped when the font is already underlined, because the full
  // underline already covers it.
  if (underline_at >= 0 && !f.underline)
    fill_solid(c, underline_x0, baseline + f.underline_position, underline_x1 - underline_x0, thick, color);
}

// Glyphs turned a quarter to the left (a font of escapement 900, as menu
// titles along a menu's side use): the text runs up the surface from
// column x, row y (the reference point), the letters' tops facing left.
// `baseline` is the baseline's distance from the reference point and `pen`
// where along the text the first glyph starts.
void draw_run_up(const Canvas& c, ResolvedFont& f, int x, int y, int baseline, int pen, std::u32string_view s,
                 COLORREF color) {
  Surface& surface = *c.surface;
  pixman_color_t pc = pixman_color_from_pixel(pixel_for_target(surface, color));
  pixman_image_t* solid = pixman_image_create_solid_fill(&pc);
  for (char32_t cp : s) {
    const Glyph& g = f.glyph(cp);
    if (g.mask && g.width > 0 && g.height > 0) {
      // Text pixel (gx, gy) of the glyph lands at column x + baseline - top + gy,
      // row y - pen - left - gx: the turned bitmap is g.height wide, g.width high.
      const auto* m = reinterpret_cast<const uint8_t*>(g.bits.data());
      // Masks are written out with rows padded to 4 bytes; the turned mask has g.height columns,
      // so its stride pads g.height.
      int in_stride = (g.width + 3) & ~3, out_stride = (g.height + 3) & ~3;
      std::vector<uint32_t> turned(size_t(out_stride) * size_t(g.width) / 4 + 1, 0);
      auto* t = reinterpret_cast<uint8_t*>(turned.data());
      for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx)
          t[size_t(g.width - 1 - gx) * out_stride + gy] = m[size_t(gy) * in_stride + gx];
      // The glyph's first column lands on row y - pen - g.left; the turned bitmap's top lies
      // g.width-1 rows above that.
      int left = x + baseline - g.top, top = y - pen - g.left - (g.width - 1);
      if (surface.mono()) {
        for (int r = 0; r < g.width; ++r)
          for (int col = 0; col < g.height; ++col)
            if (t[size_t(r) * out_stride + col] >= 128) plot(c, left + col, top + r, color, R2_COPYPEN);
      } else {
        pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, g.height, g.width, turned.data(), out_stride);
        composite_over(c, solid, 0, 0, left, top, g.height, g.width, PIXMAN_OP_OVER, mask, 0, 0);
        pixman_image_unref(mask);
      }
    }
    // A growing pen moves the next glyph up the surface, since rows are counted downward.
    pen += g.advance;
  }
  pixman_image_unref(solid);
}

std::string_view ansi_view(LPCSTR text, int length) {
  if (!text) return {};
  // A negative length means the text ends at its NUL.
  if (length < 0) return std::string_view(text);
  return std::string_view(text, size_t(length));
}

}  // namespace

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT length,
                 const INT* dx) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return FALSE;
  const DCState& st = c.st();
  // The rectangle is filled before decoding, so an empty string still paints it.
  if ((options & ETO_OPAQUE) && rc)
    fill_solid(c, c.sx(rc->left), c.sy(rc->top), rc->right - rc->left, rc->bottom - rc->top, st.bk_color);
  std::u32string s = decode_ansi(ansi_view(text, int(length)));
  if (s.empty()) return TRUE;
  Region local;
  Canvas cc = c;
  // The local clip is the rectangle cut by the DC's clip; only the copy cc uses it, and local
  // lives until the function returns.
  if ((options & ETO_CLIPPED) && rc) {
    local.set_rect(c.sx(rc->left), c.sy(rc->top), c.sx(rc->right), c.sy(rc->bottom));
    local.intersect(*c.clip);
    cc.clip = &local;
  }
  ResolvedFont& f = font_of_state(st);
  int width = 0;
  // Advances are summed over all length bytes, not over the decoded characters.
  if (dx) {
    // Callers that pass advances pass one per byte; double-byte characters
    // take the sum of their two.
    for (UINT i = 0; i < length; ++i) width += dx[i];
  } else {
    width = run_width(f, s);
  }
  // The turned path fills no background and leaves the current position unchanged.
  if (st.font && st.font->lf.lfEscapement == 900) {
    // Mask 6 keeps the horizontal alignment bits (TA_LEFT, TA_RIGHT, TA_CENTER) and mask 24 the
    // vertical ones (TA_TOP, TA_BOTTOM, TA_BASELINE).
    UINT h_align = st.text_align & 6, v_align = st.text_align & 24;
    int pen = h_align == TA_CENTER ? -width / 2 : h_align == TA_RIGHT ? -width : 0;
    // Top alignment puts the baseline an ascent away from the reference point, bottom alignment a
    // descent back toward it.
    int baseline = v_align == TA_BASELINE ? 0 : v_align == TA_BOTTOM ? -f.descent : f.ascent;
    draw_run_up(cc, f, cc.sx(x), cc.sy(y), baseline, pen, s, st.text_color);
    return TRUE;
  }
  bool update_cp = st.text_align & TA_UPDATECP;
  // With TA_UPDATECP the DC's current position replaces x and y.
  int lx = update_cp ? st.position.x : x, ly = update_cp ? st.position.y : y;
  UINT h_align = st.text_align & 6, v_align = st.text_align & 24;
  if (h_align == TA_CENTER) lx -= width / 2;
  else if (h_align == TA_RIGHT) lx -= width;
  // TA_TOP at ly 10 with ascent 9 gives baseline 19; TA_BOTTOM at ly 10 with descent 3 gives 7.
  int baseline = v_align == TA_BASELINE ? ly : v_align == TA_BOTTOM ? ly - f.descent : ly + f.ascent;
  // An opaque background fills the text's cell, unless ETO_OPAQUE has already painted the
  // rectangle.
  if (st.bk_mode == OPAQUE && !(options & ETO_OPAQUE))
    fill_solid(cc, cc.sx(lx), cc.sy(baseline - f.ascent), width, f.height(), st.bk_color);
  draw_run(cc, f, cc.sx(lx), cc.sy(baseline), s, st.text_color);
  // Only x moves: right-aligned text leaves the position at its left edge, and other text at its
  // right edge.
  if (update_cp) c.dc->state.position.x = h_align == TA_RIGHT ? lx : lx + width;
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  // A negative length is refused here, although ansi_view would read it as NUL-terminated.
  if (length < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, UINT(length), nullptr);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE out) {
  LayerLock lock;
  auto* o = objects().peek(hdc);
  // Measuring reads the DC's state through peek and opens no canvas.
  if (!o || o->type != ObjectType::kDC || !out || length < 0) return FALSE;
  ResolvedFont& f = font_of_state(static_cast<DCObject*>(o)->state);
  std::u32string s = decode_ansi(ansi_view(text, length));
  out->cx = run_width(f, s);
  // The height is the font's line height for any string, even an empty one.
  out->cy = f.height();
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRIC tm) {
  LayerLock lock;
  auto* o = objects().peek(hdc);
  if (!o || o->type != ObjectType::kDC || !tm) return FALSE;
  const DCState& st = static_cast<DCObject*>(o)->state;
  ResolvedFont& f = font_of_state(st);
  *tm = TEXTMETRICA{};
  tm->tmHeight = f.height();
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = f.internal_leading;
  tm->tmAveCharWidth = f.average_width;
  tm->tmMaxCharWidth = f.max_width;
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x1E;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.italic;
  tm->tmUnderlined = f.underline;
  tm->tmStruckOut = f.strike_out;
  tm->tmPitchAndFamily = 0x06;  // variable pitch, TrueType
  // With no font selected, the charset reported is ANSI_CHARSET.
  tm->tmCharSet = st.font ? st.font->lf.lfCharSet : ANSI_CHARSET;
  return TRUE;
}

int GetTextFaceA(HDC hdc, int size, LPSTR out) {
  LayerLock lock;
  auto* o = objects().peek(hdc);
  if (!o || o->type != ObjectType::kDC) return 0;
  const DCState& st = static_cast<DCObject*>(o)->state;
  const char* face = st.font ? st.font->lf.lfFaceName : "System";
  // The name is cut at LF_FACESIZE-1 characters, so a face name without a NUL still stops.
  int n = int(strnlen(face, LF_FACESIZE - 1));
  // A null buffer gets the length including the NUL; otherwise the count copied, without it:
  // "Arial" into size 4 gives "Ari" and 3.
  if (!out) return n + 1;
  if (size <= 0) return 0;
  int copy = std::min(n, size - 1);
  std::memcpy(out, face, size_t(copy));
  out[copy] = 0;
  return copy;
}

// ---- DrawText -------------------------------------------------------------------

namespace {

// One output line, with underline_at indexing its text, or -1 for none.
struct Line {
  std::u32string text;
  int underline_at = -1;
};

// Takes the '&' prefixes out: "&&" is one '&', "&x" underlines x.
std::u32string strip_prefixes(const std::u32string& in, UINT format, int* underline_at) {
  *underline_at = -1;
  if (format & DT_NOPREFIX) return in;
  std::u32string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'&' && i + 1 < in.size()) {
      ++i;
      // "&File" gives "File" with index 0 and "A&&B" gives "A&B"; a later prefix overwrites an
      // earlier index, and a trailing lone '&' is dropped.
      if (in[i] != U'&' && !(format & DT_HIDEPREFIX)) *underline_at = int(out.size());
    } else if (in[i] == U'&') {
      continue;
    }
    out.push_back(in[i]);
  }
  return out;
}

// Breaks one paragraph into lines no wider than `width`.
void wrap(ResolvedFont& f, const std::u32string& para, int width, bool break_words,
          std::vector<std::u32string>* out) {
  size_t start = 0;
  while (start < para.size()) {
    int w = 0;
    size_t i = start, last_break = std::u32string::npos;
    while (i < para.size()) {
      int adv = f.glyph(para[i]).advance;
      // The i > start test puts at least one character on each line, so a width narrower than a
      // glyph still moves forward.
      if (w + adv > width && i > start) break;
      if (para[i] == U' ') last_break = i;
      else if (is_cjk(para[i]) && i > start) last_break = i - 1;
      w += adv;
      ++i;
    }
    // The rest of the paragraph fits on this line.
    if (i >= para.size()) {
      out->push_back(para.substr(start));
      break;
    }
    size_t end;
    // When the overflow falls on a space, the line ends at that space.
    if (para[i] == U' ') end = i;
    else if (last_break != std::u32string::npos && last_break >= start) end = last_break + 1;
    else if (break_words || is_cjk(para[i])) end = i;
    else {
      // A word longer than the line stays whole.
      end = i;
      while (end < para.size() && para[end] != U' ') ++end;
    }
    std::u32string line = para.substr(start, end - start);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    out->push_back(line);
    start = end;
    while (start < para.size() && para[start] == U' ') ++start;
  }
  // An empty paragraph still adds one empty line, so blank lines count toward the height.
  if (para.empty()) out->push_back(U"");
}

std::u32string with_ellipsis(ResolvedFont& f, const std::u32string& s, int width) {
  // Text that fits is returned as it is; if even "..." is too wide, only "..." is left.
  if (run_width(f, s) <= width) return s;
  const std::u32string dots = U"...";
  int dots_w = run_width(f, dots);
  std::u32string out;
  int w = 0;
  for (char32_t cp : s) {
    int adv = f.glyph(cp).advance;
    if (w + adv + dots_w > width) break;
    out.push_back(cp);
    w += adv;
  }
  return out + dots;
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rc, UINT format) {
  LayerLock lock;
  Canvas c;
  if (!rc || !text) return 0;
  bool calc = format & DT_CALCRECT;
  auto* o = objects().peek(hdc);
  if (!o || o->type != ObjectType::kDC) return 0;
  // DT_CALCRECT only measures, so no canvas is opened for it.
  if (!calc && !open_canvas(hdc, &c)) return 0;
  const DCState& st = static_cast<DCObject*>(o)->state;
  ResolvedFont& f = font_of_state(st);
  std::u32string all = decode_ansi(ansi_view(text, length));
  if (format & DT_EXPANDTABS) {
    std::u32string expanded;
    for (char32_t cp : all) {
      // Tabs pad to the next multiple of 8 characters, not pixels: "ab\t" becomes "ab" plus 6
      // spaces.
      if (cp == U'\t') expanded.append(8 - expanded.size() % 8, U' ');
      else expanded.push_back(cp);
    }
    all = std::move(expanded);
  }
  int width = rc->right - rc->left;
  bool single = format & DT_SINGLELINE;
  std::vector<Line> lines;
  int underline_at = -1;
  if (single) {
    Line l;
    // In single-line mode, newlines stay part of the one line.
    l.text = strip_prefixes(all, format, &l.underline_at);
    lines.push_back(std::move(l));
  } else {
    size_t start = 0;
    while (true) {
      size_t nl = all.find(U'\n', start);
      std::u32string para = all.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
      // Splitting on \n and then dropping a trailing \r handles CRLF breaks.
      if (!para.empty() && para.back() == U'\r') para.pop_back();
      std::u32string stripped = strip_prefixes(para, format, &underline_at);
      if (format & DT_WORDBREAK) {
        std::vector<std::u32string> wrapped;
        // DT_EDITCONTROL lets long words break mid-word; the width is kept at 1 or more.
        wrap(f, stripped, std::max(1, width), format & DT_EDITCONTROL, &wrapped);
        for (size_t k = 0; k < wrapped.size(); ++k)
          lines.push_back(Line{std::move(wrapped[k]), k == 0 ? underline_at : -1});
      } else {
        lines.push_back(Line{stripped, underline_at});
      }
      if (nl == std::u32string::npos) break;
      start = nl + 1;
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (Line& l : lines) {
      std::u32string e = with_ellipsis(f, l.text, width);
      // A shortened line loses its underline, because the index may no longer match its text.
      if (e.size() != l.text.size() || e != l.text) {
        l.text = e;
        l.underline_at = -1;
      }
    }
  int lh = f.height();
  int text_h = lh * int(lines.size());
  int text_w = 0;
  for (const Line& l : lines) text_w = std::max(text_w, run_width(f, l.text));
  if (calc) {
    // Only right and bottom change, set from the widest line and the total height of the lines.
    rc->right = rc->left + text_w;
    rc->bottom = rc->top + text_h;
    return text_h;
  }
  int top = rc->top;
  // Vertical centering and bottom alignment apply only to single lines: a rect from 0 to 30 with
  // line height 12 gives top 9.
  if (single && (format & DT_VCENTER)) top = rc->top + (rc->bottom - rc->top - lh) / 2;
  else if (single && (format & DT_BOTTOM)) top = rc->bottom - lh;
  Region local;
  Canvas cc = c;
  // Unless DT_NOCLIP is set, drawing is clipped to the rectangle cut by the DC's clip.
  if (!(format & DT_NOCLIP)) {
    local.set_rect(c.sx(rc->left), c.sy(rc->top), c.sx(rc->right), c.sy(rc->bottom));
    local.intersect(*c.clip);
    cc.clip = &local;
  }
  int y = top;
  for (const Line& l : lines) {
    int lw = run_width(f, l.text);
    int x = rc->left;
    // Centering a line of width 40 in a width of 100 puts it 30 from the left.
    if (format & DT_CENTER) x = rc->left + (width - lw) / 2;
    else if (format & DT_RIGHT) x = rc->right - lw;
    // The opaque background covers each line's own width, not the whole rectangle.
    if (st.bk_mode == OPAQUE) fill_solid(cc, cc.sx(x), cc.sy(y), lw, lh, st.bk_color);
    draw_run(cc, f, cc.sx(x), cc.sy(y + f.ascent), l.text, st.text_color, l.underline_at);
    y += lh;
  }
  // With vertical alignment, the offset down to the first line is added to the text height that is
  // returned.
  if (format & (DT_VCENTER | DT_BOTTOM)) return (top - rc->top) + text_h;
  return text_h;
}

/*
 * Renders text into grey coverage images with FreeType and blends them into YUV pictures.
 * osd_render_text turns GBK text into UTF-8 and then 16-bit code points, loads each glyph and lays
 * it onto a Canvas that widens per character, then hands the canvas to a calloc'd GlyphImage.
 * osd_build_digit_cache prerenders each time character through it, and osd_render_time assembles a
 * time string from that cache without FreeType. osd_draw_image alpha-blends a coverage image in
 * the renderer's Y/Cb/Cr colour into a planar 4:2:0 or packed 4:2:2 picture. A renderer is
 * initialised, then given a font, before text is rendered or the cache built.
 */
#include "capture/on_screen_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/text_codec.h"

// A sequence cut off by the end of the text ends it.
std::vector<uint16_t> osd_code_points(const std::string& utf8) {
  std::vector<uint16_t> points;
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t lead = uint8_t(utf8[i]);
    size_t length;
    uint32_t value;
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if (lead < 0xE0) {
      // Bytes 0x80 to 0xDF all take this branch; continuation bits are not checked. For C3 A9:
      // value 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      length = 2, value = lead & 0x1F;
    } else if (lead < 0xF0) {
      length = 3, value = lead & 0x0F;
    } else if (lead <= 0xF7) {
      length = 4, value = lead & 0x07;
    } else if (lead <= 0xFB) {
      length = 5, value = lead & 0x03;
    } else {
      length = 6, value = lead & 0x01;
    }
    // A sequence cut by the end of the text is dropped rather than read past the string.
    if (i + length > utf8.size()) break;
    for (size_t k = 1; k < length; ++k) value = (value << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    points.push_back(uint16_t(value));
    i += length;
  }
  return points;
}

bool osd_code_point_refused(uint16_t cp) {
  return (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp == 0xFFFE ||
         cp == 0xFFFF;
}

namespace {

// The image while it is built: its width grows with every character.
class Canvas {
 public:
  // The height is fixed; pixels are row-major with a stride equal to the current width.
  explicit Canvas(int height) : height_(height) {}
  int width() const { return width_; }
  int height() const { return height_; }

  // Widens to at least `width` columns; the new columns are 0.
  void widen(int width) {
    if (width <= width_) return;
    // Every widening copies all rows into the new stride, so each glyph placed can cost a full
    // copy of the canvas.
    std::vector<int32_t> wider(size_t(width) * height_, 0);
    for (int row = 0; row < height_; ++row)
      std::copy_n(pixels_.data() + size_t(row) * width_, width_, wider.data() + size_t(row) * width);
    pixels_.swap(wider);
    width_ = width;
  }

  // No bounds check: callers keep row below height() and column below width().
  int32_t& at(int row, int column) { return pixels_[size_t(row) * width_ + column]; }
  const std::vector<int32_t>& pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_;
  std::vector<int32_t> pixels_;
};

// Copies the rendered glyph in at pen position x, as the characters of a
// name are laid out: a fixed baseline `height` + 2 pixels below the top.
void place_glyph(Canvas& canvas, const FT_GlyphSlot slot, int height, int x) {
  const FT_Bitmap& bitmap = slot->bitmap;
  const int glyph_width = int(bitmap.width);
  const int rows = int(bitmap.rows);
  const int image_height = canvas.height();
  // bitmap_top is the glyph's rise above the baseline, so the glyph starts at height + 2 -
  // bitmap_top: at height 24 a glyph rising 20 starts at row 6 of the 40-row canvas.
  int top = std::max(0, height - slot->bitmap_top + 2);
  // A bitmap taller than the canvas keeps `height` rows; then rows are cut to those left below
  // `top`, and a negative count draws nothing.
  int rows_shown = rows > image_height ? height : rows;
  rows_shown = std::min(rows_shown, image_height - top);
  // The width is rounded up to even: a 13-column glyph at x widens the canvas to x + 14.
  canvas.widen(x + (glyph_width + 1) / 2 * 2);
  for (int r = 0; r < rows_shown; ++r) {
    const uint8_t* source = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
    for (int c = 0; c < glyph_width; ++c) canvas.at(top + r, x + c) = source[c];
  }
}

// Hands the finished canvas over to `out`, freeing what it owned.
bool store_image(const Canvas& canvas, GlyphImage* out) {
  // An empty text leaves a canvas of width 0; one element is still allocated so `out` gets a
  // non-null buffer.
  size_t count = std::max<size_t>(1, canvas.pixels().size());
  auto* pixels = static_cast<int32_t*>(std::calloc(count, sizeof(int32_t)));
  if (!pixels) return false;
  std::copy(canvas.pixels().begin(), canvas.pixels().end(), pixels);
  // The old image is freed only after the new allocation succeeded, so on failure `out` keeps what
  // it held.
  glyph_image_free(out);
  out->width = canvas.width();
  out->height = canvas.height();
  out->pixels = pixels;
  out->owned = 1;
  return true;
}

// Integer blend toward the colour: alpha 255 gives the colour, 0 the sample; alpha 128, colour
// 255, sample 0 gives 32640 / 255 = 128.
int blend(int alpha, int colour, int sample) {
  return (alpha * colour + sample * (255 - alpha)) / 255;
}

void blend_byte(uint8_t& sample, int alpha, int colour) {
  sample = uint8_t(blend(alpha, colour, sample));
}

}  // namespace

void osd_renderer_init(OsdRenderer* renderer) {
  std::memset(renderer, 0, sizeof(*renderer));
  // Every character maps to kNotInAlphabet, so osd_render_time draws nothing until the cache is
  // built.
  std::memset(renderer->character_table, kNotInAlphabet, sizeof(renderer->character_table));
  osd_text_colour(255, 255, 255, &renderer->colour_y, &renderer->colour_cb, &renderer->colour_cr);
  renderer->text_height = kDefaultTextHeight;
  renderer->time_switch = 1;
}

int osd_font_open(OsdRenderer* renderer, const char* path) {
  if (FT_Init_FreeType(&renderer->library) != 0) {
    std::printf("FreeType2 error: %s\n", "FT_Init_FreeType");
    // On failure both handles are left null, so osd_font_close and osd_render_text see no font.
    renderer->library = nullptr;
    return -1;
  }
  FT_Error error = FT_New_Face(renderer->library, path, 0, &renderer->face);
  if (error != 0) {
    std::printf("FreeType2 error: %s\n",
                error == FT_Err_Unknown_File_Format ? "font file format error" : "FT_New_Face");
    FT_Done_FreeType(renderer->library);
    renderer->library = nullptr;
    renderer->face = nullptr;
    return -1;
  }
  return 0;
}

void osd_font_close(OsdRenderer* renderer) {
  if (renderer->face) FT_Done_Face(renderer->face);
  if (renderer->library) FT_Done_FreeType(renderer->library);
  // Clearing the handles makes a second call do nothing.
  renderer->face = nullptr;
  renderer->library = nullptr;
}

int osd_render_text(OsdRenderer* renderer, const char* text, int height, int spacing,
                    GlyphImage* out) {
  if (!renderer->face || !text || !out || height <= 0) return -1;
  std::vector<uint16_t> points = osd_code_points(platform::gbk_to_utf8(text));
  // One refused code point fails the whole text before any glyph is loaded.
  if (std::any_of(points.begin(), points.end(), osd_code_point_refused)) return -1;
  FT_Face face = renderer->face;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(height));
  try {
    // The canvas is the text height plus 16, rounded down to even: 24 gives 40, 25 gives 40.
    Canvas canvas((height + 16) / 2 * 2);
    int x = 0;
    for (uint16_t cp : points) {
      // A glyph that fails to load abandons the text with `out` unchanged.
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0) return -1;
      if (cp == ' ') {
        // A space is blank, (height - 2) / 2 columns wide (11 at height 24); widening keeps
        // trailing spaces in the image width.
        const int blank = (height - 2) / 2;
        canvas.widen(x + blank);
        x += blank + spacing;
        continue;
      }
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      if (bitmap.rows == 0 || bitmap.width == 0) continue;  // nothing drawn, pen stays
      place_glyph(canvas, face->glyph, height, x);
      // The pen moves by the bitmap width plus spacing, not by FreeType's advance.
      x += int(bitmap.width) + spacing;
    }
    return store_image(canvas, out) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int osd_build_digit_cache(OsdRenderer* renderer, int height) {
  std::memset(renderer->character_table, kNotInAlphabet, sizeof(renderer->character_table));
  for (int i = 0; i < kTimeAlphabetSize; ++i) {
    const char character[2] = {kTimeAlphabet[i], '\0'};
    // The mapping is set even when the render below fails; that slot then keeps its previous
    // image, or none after init.
    renderer->character_table[uint8_t(character[0])] = uint8_t(i);
    osd_render_text(renderer, character, height, 0, &renderer->digit_cache[i]);
  }
  return 0;
}

void osd_free_digit_cache(OsdRenderer* renderer) {
  for (GlyphImage& image : renderer->digit_cache) glyph_image_free(&image);
}

int osd_render_time(const OsdRenderer* renderer, const char* text, int image_width,
                    int image_height, int32_t* out) {
  // strnlen bounds the scan: a text of 20 or more characters is refused before anything is
  // written.
  if (!text || !out || strnlen(text, kMaxTimeTextLength) >= size_t(kMaxTimeTextLength)) return -1;
  std::fill_n(out, size_t(image_width) * image_height, 0);
  int x = 0;
  for (const char* p = text; *p; ++p) {
    uint8_t code = uint8_t(*p);
    // The table has 255 entries, so byte 0xFF is skipped along with characters outside the
    // alphabet.
    if (code >= kCharacterTableSize || renderer->character_table[code] == kNotInAlphabet) continue;
    const GlyphImage& glyph = renderer->digit_cache[renderer->character_table[code]];
    if (glyph.pixels) {
      const int rows = std::min(glyph.height, image_height);
      // Past the right edge `columns` is zero or less and nothing is copied, but x keeps growing.
      const int columns = std::min(glyph.width, image_width - x);
      for (int r = 0; r < rows && columns > 0; ++r)
        std::copy_n(&glyph.pixels[size_t(r) * glyph.width], columns,
                    &out[size_t(r) * image_width + x]);
    }
    // A slot without pixels still advances by its width + 2. Nineteen characters 12 wide need 19 *
    // 14 = 266 columns, inside kTimeImageWidth.
    x += glyph.width + 2;
  }
  return 0;
}

void glyph_image_free(GlyphImage* image) {
  // An image that does not own its pixels is not freed, but its pointer is still cleared.
  if (image->owned) std::free(image->pixels);
  image->pixels = nullptr;
  image->owned = 0;
}

// Red (255, 0, 0) gives Y 76, Cb 85 and Cr 255 after truncation.
void osd_text_colour(int r, int g, int b, int* y, int* cb, int* cr) {
  *y = int(0.299 * r + 0.587 * g + 0.114 * b);
  *cb = int(-0.1684 * r - 0.3316 * g + 0.5 * b + 128);
  *cr = int(0.5 * r - 0.4187 * g - 0.0813 * b + 128);
}

void osd_draw_image(const OsdRenderer* renderer, const int32_t* alpha, int image_width,
                    int image_height, uint8_t* picture, int x, int y, int picture_width,
                    int picture_height, int planar) {
  if (!alpha || !picture) return;
  const int cy = renderer->colour_y, cb = renderer->colour_cb, cr = renderer->colour_cr;
  auto inside = [&](int px, int py) {
    return px >= 0 && px < picture_width && py >= 0 && py < picture_height;
  };
  // Each chroma sample covers 2x2 luma pixels, so it is blended once per covered pixel, up to four
  // times with different alphas.
  if (planar) {
    uint8_t* u_plane = picture + size_t(picture_width) * picture_height;
    uint8_t* v_plane = u_plane + size_t(picture_width / 2) * (picture_height / 2);
    for (int i = 0; i < image_height; ++i) {
      for (int j = 0; j < image_width; ++j) {
        const int a = alpha[size_t(i) * image_width + j];
        const int px = x + j, py = y + i;
        if (a == 0 || !inside(px, py)) continue;
        blend_byte(picture[size_t(py) * picture_width + px], a, cy);
        const size_t chroma = size_t(py / 2) * (picture_width / 2) + px / 2;
        blend_byte(u_plane[chroma], a, cb);
        blend_byte(v_plane[chroma], a, cr);
      }
    }
    return;
  }
  // Steps one YUYV macropixel (two pixels) at a time; only the first pixel's position is checked,
  // and both chroma bytes take its alpha a0.
  for (int i = 0; i < image_height; ++i) {
    for (int j = 0; j < image_width; j += 2) {
      const int px = x + j, py = y + i;
      if (!inside(px, py)) continue;
      const int a0 = alpha[size_t(i) * image_width + j];
      const int a1 = j + 1 < image_width ? alpha[size_t(i) * image_width + j + 1] : 0;
      if (a0 == 0 && a1 == 0) continue;
      // px & ~1 moves to the start of the macropixel, four bytes per pixel pair.
      uint8_t* macropixel = picture + (size_t(py) * picture_width + (px & ~1)) * 2;
      blend_byte(macropixel[0], a0, cy);
      blend_byte(macropixel[1], a0, cb);
      blend_byte(macropixel[2], a1, cy);
      blend_byte(macropixel[3], a0, cr);
    }
  }
}

// The on-screen text of a PC camera: the camera name and the local date and
// time, rendered with FreeType from the font "M.ttf" into grey-level images
// and blended in white into the source picture before it is scaled.
//
// The name is rendered once when a capture starts; the time is put together
// every cycle from a cache of the 14 characters it consists of, without
// FreeType. Every capture thread owns an OsdRenderer of its own (font,
// character table, cache), so several cameras and the preview never share
// anything that one of them frees or rebuilds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// Coverage image: width x height values 0..255, row by row.
struct GlyphImage {
  int width;
  int height;
  int owned;  // 1 while pixels is allocated
  int32_t* pixels;
};

constexpr char kTimeAlphabet[] = "0123456789: /-";
constexpr int kTimeAlphabetSize = 14;
constexpr int kCharacterTableSize = 255;
constexpr int kDefaultTextHeight = 24;
constexpr int kTimeImageWidth = 280;
constexpr int kTimeImageHeight = 40;
// A time text this long or longer is not drawn.
constexpr int kMaxTimeTextLength = 20;

struct OsdRenderer {
  FT_Library library;
  FT_Face face;
  // Character code -> position in kTimeAlphabet; kNotInAlphabet elsewhere.
  uint8_t character_table[kCharacterTableSize];
  GlyphImage digit_cache[kTimeAlphabetSize];
  int colour_y, colour_cb, colour_cr;
  int text_height;
  int time_switch;  // 1: the time is drawn
};

constexpr uint8_t kNotInAlphabet = 0xFF;

// No font, an empty cache, white text of height 24, the time switched on.
void osd_renderer_init(OsdRenderer* renderer);

// Starts FreeType and loads face 0 of the font file; 0, or -1 after printing
// "FreeType2 error: %s\n" (the renderer then has no font).
int osd_font_open(OsdRenderer* renderer, const char* path);
void osd_font_close(OsdRenderer* renderer);

// Renders ANSI (GBK) text at the pixel height with `spacing` pixels between
// characters into `out`, replacing what it held. -1 without a font, for a
// character FreeType cannot load, a non-character code point or when memory
// runs out; `out` is then unchanged.
int osd_render_text(OsdRenderer* renderer, const char* text, int height, int spacing,
                    GlyphImage* out);
// Renders each character of kTimeAlphabet into the cache; 0.
int osd_build_digit_cache(OsdRenderer* renderer, int height);
void osd_free_digit_cache(OsdRenderer* renderer);
// Clears image_width x image_height values of `out` and copies the cached
// characters of `text` in, 2 pixels apart, cut at the image's edges. -1 for
// a missing text or output, or a text of kMaxTimeTextLength characters or
// more.
int osd_render_time(const OsdRenderer* renderer, const char* text, int image_width,
                    int image_height, int32_t* out);

void glyph_image_free(GlyphImage* image);

// The code points of UTF-8 text as the renderer reads them: the lead byte
// alone decides a sequence's length (up to 6), each code point keeps its
// low 16 bits.
std::vector<uint16_t> osd_code_points(const std::string& utf8);
// Surrogates and non-characters, which the renderer refuses.
bool osd_code_point_refused(uint16_t code_point);

// RGB -> Y, Cb, Cr, each truncated (white gives 255, 128, 128).
void osd_text_colour(int r, int g, int b, int* y, int* cb, int* cr);

// Blends the coverage image with its top left at (x, y) in the renderer's
// colour into a picture of picture_width x picture_height: planar 4:2:0
// (Y, then U, then V) when `planar` is non-zero, else YUYV 4:2:2. Image
// pixels outside the picture and pixels of coverage 0 leave it unchanged.
void osd_draw_image(const OsdRenderer* renderer, const int32_t* alpha, int image_width,
                    int image_height, uint8_t* picture, int x, int y, int picture_width,
                    int picture_height, int planar);

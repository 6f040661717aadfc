// The on-screen text: layout of rendered names and times, blending into
// both picture layouts, the font's failures, and renderers that do not
// disturb each other.
#include "capture/on_screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text_codec.h"
#include "tests/support/temp_dir.h"

namespace {

// Both fonts are looped over in the layout test; the Chinese name and all time-digit tests use
// only this one.
const std::string kProgramFont = std::string(TARNWICK_PROGRAM_FOLDER) + "/M.ttf";
const std::string kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// u8 literals are char8_t in C++20, so the cast is needed before conversion; the renderer is
// handed GBK bytes, not UTF-8.
std::string gbk(const char8_t* utf8) {
  return platform::utf8_to_gbk(reinterpret_cast<const char*>(utf8));
}

// The width FreeType gives one character at a pixel height, loaded as the
// renderer loads it.
int glyph_width(const std::string& font, uint32_t code_point, int height) {
  FT_Library library;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, height);
  // FT_LOAD_RENDER fills glyph->bitmap, so the width read next is the rendered bitmap's width, not
  // the advance.
  EXPECT_EQ(FT_Load_Char(face, code_point, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT), 0);
  int width = int(face->glyph->bitmap.width);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

// Initialises an OsdRenderer and opens the font on construction, and frees the image, digit cache
// and font on destruction; opened records whether osd_font_open returned 0.
class Renderer {
 public:
  explicit Renderer(const std::string& font) {
    osd_renderer_init(&r);
    opened = osd_font_open(&r, font.c_str()) == 0;
  }
  ~Renderer() {
    glyph_image_free(&image);
    osd_free_digit_cache(&r);
    osd_font_close(&r);
  }
  int render(const std::string& text, int height = 24, int spacing = 2) {
    return osd_render_text(&r, text.c_str(), height, spacing, &image);
  }
  // Pixels are row-major with a stride of image.width.
  int32_t at(int row, int column) const { return image.pixels[row * image.width + column]; }
  bool column_blank(int column) const {
    for (int row = 0; row < image.height; ++row)
      if (at(row, column) != 0) return false;
    return true;
  }

  OsdRenderer r;
  GlyphImage image{};
  bool opened = false;
};

TEST(OnScreenText, NameLayoutFollowsTheFontsGlyphWidths) {
  for (const std::string& font : {kLatinFont, kProgramFont}) {
    SCOPED_TRACE(font);
    Renderer renderer(font);
    ASSERT_TRUE(renderer.opened);
    ASSERT_EQ(renderer.render("Cams"), 0);
    int sum = 0, last = 0;
    for (char c : std::string("Cams")) sum += last = glyph_width(font, uint8_t(c), 24);
    EXPECT_EQ(renderer.image.height, 40);
    // Every glyph but the last, plus the spacing of 2 three times between four glyphs, plus the
    // last glyph's width rounded up to even. For example, a last width of 11 adds (11 + 1) / 2 * 2
    // = 12. The height is 40 for both fonts.
    EXPECT_EQ(renderer.image.width, sum - last + 3 * 2 + (last + 1) / 2 * 2);
    EXPECT_EQ(renderer.image.owned, 1);
  }
}

TEST(OnScreenText, SpaceAdvancesElevenPixelsPlusTheSpacing) {
  Renderer renderer(kLatinFont);
  ASSERT_EQ(renderer.render("I"), 0);
  // This is a shallow copy. Resetting renderer.image keeps the next render from touching these
  // pixels, which are freed by hand at the end.
  GlyphImage alone = renderer.image;
  renderer.image = GlyphImage{};
  ASSERT_EQ(renderer.render(" I", 24, 3), 0);
  // The space's 11 pixels plus the spacing of 3 give 14 blank columns before the I, whose pixels
  // must match the lone render exactly.
  const int shift = 11 + 3;
  EXPECT_EQ(renderer.image.width, shift + alone.width);
  for (int column = 0; column < shift; ++column) EXPECT_TRUE(renderer.column_blank(column));
  for (int row = 0; row < alone.height; ++row)
    for (int column = 0; column < alone.width; ++column)
      ASSERT_EQ(renderer.at(row, shift + column), alone.pixels[row * alone.width + column]);
  glyph_image_free(&alone);

  ASSERT_EQ(renderer.render(" "), 0);
  // A lone space is 11 wide, so no spacing follows the last character.
  EXPECT_EQ(renderer.image.width, 11);
}

TEST(OnScreenText, ChineseNameRendersThreeGlyphsWithTheProgramFont) {
  Renderer renderer(kProgramFont);
  ASSERT_TRUE(renderer.opened);
  ASSERT_EQ(renderer.render(gbk(u8"摄像头")), 0);
  // Widths are measured by Unicode code point, while the text was rendered from GBK bytes.
  const int widths[] = {glyph_width(kProgramFont, 0x6444, 24), glyph_width(kProgramFont, 0x50CF, 24),
                        glyph_width(kProgramFont, 0x5934, 24)};
  int x = 0;
  for (int w : widths) {
    ASSERT_GT(w, 10);
    bool inked = false;
    for (int column = x; column < x + w; ++column) inked |= !renderer.column_blank(column);
    EXPECT_TRUE(inked) << "glyph at " << x;
    // Steps past the glyph and the spacing of 2, as the renderer lays glyphs out.
    x += w + 2;
  }
  // After the loop, x holds the last width and a trailing 2. Both are removed and the last width
  // is added back rounded up to even, the same rule as in the Latin layout.
  EXPECT_EQ(renderer.image.width, x - 2 - widths[2] + (widths[2] + 1) / 2 * 2);
}

TEST(OnScreenText, CodePointsAndRefusedOnes) {
  EXPECT_EQ(osd_code_points("A\xC3\xA9\xE6\x91\x84"), (std::vector<uint16_t>{'A', 0xE9, 0x6444}));
  // Code points are kept as 16 bits, so anything above them is truncated, as the message says.
  EXPECT_EQ(osd_code_points("\xF0\x9F\x98\x80"), (std::vector<uint16_t>{0xF600}))
      << "low 16 bits of U+1F600";
  // An incomplete sequence at the end is dropped, and the characters before it are kept.
  EXPECT_EQ(osd_code_points("A\xE6\x91"), (std::vector<uint16_t>{'A'})) << "cut-off sequence";
  for (const char* text : {"\xED\xA0\x80", "\xED\xBF\xBF", "\xEF\xB7\x90", "\xEF\xB7\xAF",
                           "\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    auto points = osd_code_points(text);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(osd_code_point_refused(points[0])) << std::hex << points[0];
  }
  for (uint16_t allowed : {0xD7FF, 0xE000, 0xFDCF, 0xFDF0, 0xFFFD})
    EXPECT_FALSE(osd_code_point_refused(allowed)) << std::hex << allowed;
}

TEST(OnScreenText, MissingOrBrokenFontIsReportedAndRendersNothing) {
  testing_support::TempDir dir;
  // The file exists but is not a font, so FreeType fails on the format rather than on opening it.
  testing_support::write_file(dir.file("M.ttf"), {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {{dir.file("missing.ttf"), "FreeType2 error: FT_New_Face\n"},
               {dir.file("M.ttf"), "FreeType2 error: font file format error\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    Renderer renderer(c.path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_FALSE(renderer.opened);
    // After either failure no library is kept, and the later calls below fail or draw nothing.
    EXPECT_EQ(renderer.r.library, nullptr);
    EXPECT_EQ(renderer.render("Cam"), -1);
    EXPECT_EQ(osd_build_digit_cache(&renderer.r, 24), 0);
    // The buffer is prefilled with 7, so all zeros afterwards show that the time render cleared it
    // even without a font.
    std::vector<int32_t> time(kTimeImageWidth * kTimeImageHeight, 7);
    EXPECT_EQ(osd_render_time(&renderer.r, "12:00", kTimeImageWidth, kTimeImageHeight, time.data()), 0);
    EXPECT_TRUE(std::all_of(time.begin(), time.end(), [](int32_t v) { return v == 0; }));
  }
}

TEST(OnScreenText, FailedRenderKeepsTheOldImage) {
  Renderer renderer(kLatinFont);
  ASSERT_EQ(renderer.render("Cam"), 0);
  int32_t* before = renderer.image.pixels;
  int width = renderer.image.width;
  // With the font closed the next render fails, and the previous image's pointer and width must
  // survive untouched.
  osd_font_close(&renderer.r);
  EXPECT_EQ(renderer.render("Other"), -1);
  EXPECT_EQ(renderer.image.pixels, before);
  EXPECT_EQ(renderer.image.width, width);
}

TEST(OnScreenText, TimeTextIsCutAtTwentyCharactersAndAtTheImageEdge) {
  Renderer renderer(kProgramFont);
  ASSERT_EQ(osd_build_digit_cache(&renderer.r, 24), 0);
  std::vector<int32_t> time(kTimeImageWidth * kTimeImageHeight);
  EXPECT_EQ(osd_render_time(&renderer.r, "2024-01-02 03:04:05", kTimeImageWidth, kTimeImageHeight,
                            time.data()), 0);
  // 19 characters are accepted; one more, the trailing space, makes 20 and returns -1, as does a
  // null text.
  EXPECT_EQ(osd_render_time(&renderer.r, "2024-01-02 03:04:05 ", kTimeImageWidth,
                            kTimeImageHeight, time.data()), -1);
  EXPECT_EQ(osd_render_time(&renderer.r, nullptr, kTimeImageWidth, kTimeImageHeight, time.data()),
            -1);

  // Cached characters 2 pixels apart: "1-1" puts the second 1 at the width
  // of "1" plus "-" plus 4.
  const GlyphImage& one = renderer.r.digit_cache[1];
  // Slot 13 of the digit cache is used here as the dash.
  const GlyphImage& dash = renderer.r.digit_cache[13];
  ASSERT_TRUE(one.pixels && dash.pixels);
  EXPECT_EQ(osd_render_time(&renderer.r, "1-1", kTimeImageWidth, kTimeImageHeight, time.data()), 0);
  // The second 1 starts after the first 1, the dash, and a spacing of 2 after each.
  const int second = one.width + 2 + dash.width + 2;
  for (int row = 0; row < one.height; ++row)
    for (int column = 0; column < one.width; ++column)
      ASSERT_EQ(time[row * kTimeImageWidth + second + column], one.pixels[row * one.width + column]);

  // A narrow image keeps only what fits.
  std::vector<int32_t> narrow(10 * kTimeImageHeight, 0);
  // Only 10 columns are available, yet the call still succeeds and draws some ink.
  EXPECT_EQ(osd_render_time(&renderer.r, "88888", 10, kTimeImageHeight, narrow.data()), 0);
  EXPECT_TRUE(std::any_of(narrow.begin(), narrow.end(), [](int32_t v) { return v > 0; }));
}

TEST(OnScreenText, TimeNearTheRightEdgeIsClippedNotWrapped) {
  Renderer renderer(kProgramFont);
  ASSERT_EQ(osd_build_digit_cache(&renderer.r, 24), 0);
  std::vector<int32_t> time(kTimeImageWidth * kTimeImageHeight);
  ASSERT_EQ(osd_render_time(&renderer.r, "2024-01-02 03:04:05", kTimeImageWidth, kTimeImageHeight,
                            time.data()), 0);
  for (int planar : {1, 0}) {
    SCOPED_TRACE(planar);
    const int w = 640, h = 480;
    // Planar holds a Y plane plus two quarter-size chroma planes; packed YUYV holds 2 bytes per
    // pixel.
    std::vector<uint8_t> picture(planar ? w * h * 3 / 2 : w * h * 2, 16);
    const std::vector<uint8_t> original = picture;
    // Drawn at x 400, y 20 on a 640-wide picture. Every change must lie right of 400 and between
    // rows 20 and 60, with some past column 620, so the overflow is cut at the edge rather than
    // carried to the next rows.
    osd_draw_image(&renderer.r, time.data(), kTimeImageWidth, kTimeImageHeight, picture.data(), 400,
                   20, w, h, planar);
    const int bytes_per_pixel = planar ? 1 : 2;
    bool drawn_near_edge = false;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int b = 0; b < bytes_per_pixel; ++b) {
          // For planar only the Y plane is scanned, one byte per pixel; for YUYV both bytes of
          // each pixel are checked.
          size_t at = (size_t(y) * w + x) * bytes_per_pixel + b;
          if (picture[at] == original[at]) continue;
          ASSERT_TRUE(x >= 400 && y >= 20 && y < 60) << x << "," << y;
          drawn_near_edge |= x > 620;
        }
      }
    }
    EXPECT_TRUE(drawn_near_edge);
  }
}

TEST(OnScreenText, BlendingTowardsWhite) {
  OsdRenderer r;
  osd_renderer_init(&r);
  // The default text colour is white in Y, Cb and Cr.
  EXPECT_EQ((std::vector<int>{r.colour_y, r.colour_cb, r.colour_cr}), (std::vector<int>{255, 128, 128}));
  int y, cb, cr;
  osd_text_colour(255, 0, 0, &y, &cb, &cr);
  // osd_text_colour turns pure red into Y 76, Cb 85, Cr 255.
  EXPECT_EQ((std::vector<int>{y, cb, cr}), (std::vector<int>{76, 85, 255}));

  struct Case {
    int alpha;
    uint8_t sample;
    uint8_t y, chroma;  // expected with chroma samples starting at 0
  } cases[] = {{255, 0, 255, 128}, {0, 37, 37, 0}, {128, 0, 128, 64}, {255, 200, 255, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    // Planar 2 x 2: one pixel drawn at (1, 1).
    std::vector<uint8_t> planar = {c.sample, c.sample, c.sample, c.sample, 0, 0};
    int32_t alpha = c.alpha;
    // A one-pixel image at (1, 1) changes only Y index 3 and the shared chroma pair.
    osd_draw_image(&r, &alpha, 1, 1, planar.data(), 1, 1, 2, 2, 1);
    EXPECT_EQ(planar, (std::vector<uint8_t>{c.sample, c.sample, c.sample, c.y, c.chroma, c.chroma}));
  }

  // YUYV: Y0 and the chroma take the even column's coverage, Y1 the odd one's.
  std::vector<uint8_t> yuyv = {0, 0, 0, 0, 0, 0, 0, 0};
  const int32_t pair[2] = {255, 0};
  // At x 2 the pair lands in the second macropixel, bytes 4 to 7. Y0 and the chroma follow the
  // even column's 255, while Y1 stays 0 because its alpha is 0.
  osd_draw_image(&r, pair, 2, 1, yuyv.data(), 2, 0, 4, 1, 0);
  EXPECT_EQ(yuyv, (std::vector<uint8_t>{0, 0, 0, 0, 255, 128, 0, 128}));
  const int32_t odd[2] = {0, 255};
  // At x 0 only Y1, byte 2, changes. The chroma bytes 1 and 3 follow the even column's alpha of 0
  // and stay 0.
  osd_draw_image(&r, odd, 2, 1, yuyv.data(), 0, 0, 4, 1, 0);
  EXPECT_EQ(yuyv, (std::vector<uint8_t>{0, 0, 255, 0, 255, 128, 0, 128}));
}

TEST(OnScreenText, RenderersOfSeveralCapturesAreIndependent) {
  auto render_times = [](std::vector<int32_t>* out) {
    Renderer renderer(kProgramFont);
    osd_build_digit_cache(&renderer.r, 24);
    out->assign(kTimeImageWidth * kTimeImageHeight, 0);
    for (int i = 0; i < 50; ++i)
      osd_render_time(&renderer.r, "2024-01-02 03:04:05", kTimeImageWidth, kTimeImageHeight,
                      out->data());
  };
  std::vector<int32_t> a, b, c;
  // Two renderers draw at the same time on separate threads, and their results must equal a render
  // made alone afterwards.
  std::thread first(render_times, &a), second(render_times, &b);
  first.join();
  second.join();
  render_times(&c);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, c);
  // This guards against all three buffers matching only because nothing was drawn.
  EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](int32_t v) { return v > 0; }));
}

}  // namespace

/*
 * Burns the camera name and the local time into each source picture in place. The constructor
 * opens the font, renders the name once into name_, caches the digit glyphs and measures the
 * widest possible time. stamp draws the name, renders the current time into the reused time_
 * buffer and places it with time_place. The destructor frees the name image, the digit cache and
 * the font, in reverse order of construction.
 */
#include "capture/picture_stamp.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTextHeight = 24;
constexpr int kNameSpacing = 2;

// The columns of the time image that hold any of the text.
int drawn_width(const int32_t* image) {
  // Returns one past the rightmost non-zero column over all rows. Each row looks only beyond the
  // width found so far: a row ending at column 99 makes later rows check columns 100 and up.
  int width = 0;
  for (int y = 0; y < kTimeImageHeight; ++y)
    for (int x = kTimeImageWidth - 1; x >= width; --x)
      if (image[size_t(y) * kTimeImageWidth + x] != 0) {
        width = x + 1;
        break;
      }
  return width;
}

}  // namespace

PictureStamp::PictureStamp(const char* font_path, const char* name)
    : time_(size_t(kTimeImageWidth) * kTimeImageHeight, 0) {
  osd_renderer_init(&renderer_);
  osd_text_colour(255, 255, 255, &renderer_.colour_y, &renderer_.colour_cb, &renderer_.colour_cr);
  renderer_.text_height = kTextHeight;
  osd_font_open(&renderer_, font_path);
  osd_render_text(&renderer_, name, kTextHeight, kNameSpacing, &name_);
  osd_build_digit_cache(&renderer_, kTextHeight);
  time_width_ = widest_time_width();
}

// The time drawn with its widest digit everywhere: a place chosen for it
// holds every time, and the text does not jump when the digits change.
int PictureStamp::widest_time_width() {
  char widest = '0';
  for (char digit = '1'; digit <= '9'; ++digit)
    if (renderer_.digit_cache[digit - '0'].width > renderer_.digit_cache[widest - '0'].width) widest = digit;
  char text[32];
  std::snprintf(text, sizeof(text), "%c%c%c%c-%c%c-%c%c %c%c:%c%c:%c%c", widest, widest, widest, widest, widest,
                widest, widest, widest, widest, widest, widest, widest, widest, widest);
  // A failed render gives width 0, so time_place keeps the time at time_x whenever that column
  // lies inside the picture.
  if (osd_render_time(&renderer_, text, kTimeImageWidth, kTimeImageHeight, time_.data()) != 0) return 0;
  return drawn_width(time_.data());
}

PictureStamp::~PictureStamp() {
  glyph_image_free(&name_);
  osd_free_digit_cache(&renderer_);
  osd_font_close(&renderer_);
}

void PictureStamp::stamp(const SourcePicture& picture, const platform::LocalTime& now) {
  // Only I420 pictures are drawn as planar; every other format passes 0.
  const int planar = picture.format == kSourceI420 ? 1 : 0;
  osd_draw_image(&renderer_, name_.pixels, name_.width, name_.height, picture.data, kNameX, kTextY,
                 picture.width, picture.height, planar);
  if (!renderer_.time_switch) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  if (osd_render_time(&renderer_, text, kTimeImageWidth, kTimeImageHeight, time_.data()) != 0)
    return;
  Place at = time_place(picture.width, time_width_, name_.width, kTimeImageHeight);
  osd_draw_image(&renderer_, time_.data(), kTimeImageWidth, kTimeImageHeight, picture.data, at.x, at.y,
                 picture.width, picture.height, planar);
}

PictureStamp::Place PictureStamp::time_place(int picture_width, int text_width, int name_width,
                                             int text_height) {
  int x = time_x(picture_width);
  // Example: a 320-wide picture gets x 400, which does not fit. With text_width 200 and a name 120
  // wide, x becomes 320 - 20 - 200 = 100. That lies inside the name's columns 20..139, so y moves
  // down to kTextY + text_height.
  if (x + text_width <= picture_width) return {x, kTextY};
  // Right-aligned, as far from the right edge as the name is from the left.
  x = std::max(0, picture_width - kNameX - text_width);
  bool overlaps_name = name_width > 0 && x < kNameX + name_width;
  return {x, overlaps_name ? kTextY + text_height : kTextY};
}

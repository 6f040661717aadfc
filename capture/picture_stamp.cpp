#include "capture/picture_stamp.h"

#include <cstdio>

namespace {

constexpr int kTextHeight = 24;
constexpr int kNameSpacing = 2;

}  // namespace

PictureStamp::PictureStamp(const char* font_path, const char* name)
    : time_(size_t(kTimeImageWidth) * kTimeImageHeight, 0) {
  osd_renderer_init(&renderer_);
  osd_text_colour(255, 255, 255, &renderer_.colour_y, &renderer_.colour_cb, &renderer_.colour_cr);
  renderer_.text_height = kTextHeight;
  osd_font_open(&renderer_, font_path);
  osd_render_text(&renderer_, name, kTextHeight, kNameSpacing, &name_);
  osd_build_digit_cache(&renderer_, kTextHeight);
}

PictureStamp::~PictureStamp() {
  glyph_image_free(&name_);
  osd_free_digit_cache(&renderer_);
  osd_font_close(&renderer_);
}

void PictureStamp::stamp(const SourcePicture& picture, const platform::LocalTime& now) {
  const int planar = picture.format == kSourceI420 ? 1 : 0;
  osd_draw_image(&renderer_, name_.pixels, name_.width, name_.height, picture.data, kNameX, kTextY,
                 picture.width, picture.height, planar);
  if (!renderer_.time_switch) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  if (osd_render_time(&renderer_, text, kTimeImageWidth, kTimeImageHeight, time_.data()) != 0)
    return;
  osd_draw_image(&renderer_, time_.data(), kTimeImageWidth, kTimeImageHeight, picture.data,
                 time_x(picture.width), kTextY, picture.width, picture.height, planar);
}

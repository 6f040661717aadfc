// The camera name and the local date and time as every picture of a PC
// camera carries them: the name at (20, 20), the time "%Y-%m-%d %H:%M:%S"
// at (1000, 20) on a 1280-wide picture and at (400, 20) on any other, both
// white, drawn into the source picture before it is scaled. A picture too
// narrow for the time there (a 320x240 camera) gets it right-aligned inside
// the picture instead, below the name when the two would overlap: no
// recording is ever without its time. The name is rendered once; the time
// is put together from cached characters.
#pragma once
#include <vector>

#include "capture/capture_format.h"
#include "capture/on_screen_text.h"
#include "platform/base/clock.h"

class PictureStamp {
 public:
  // Opens the font file (a missing font prints its error and the pictures
  // carry no text), renders the name (ANSI) and the time characters.
  PictureStamp(const char* font_path, const char* name);
  ~PictureStamp();
  PictureStamp(const PictureStamp&) = delete;
  PictureStamp& operator=(const PictureStamp&) = delete;

  void stamp(const SourcePicture& picture, const platform::LocalTime& now);

  static int time_x(int picture_width) { return picture_width == 1280 ? 1000 : 400; }
  static constexpr int kNameX = 20;
  static constexpr int kTextY = 20;

  struct Place {
    int x, y;
  };
  // Where a time text `text_width` wide goes on a picture, the name
  // covering columns kNameX .. kNameX + name_width - 1 of a row
  // `text_height` high.
  static Place time_place(int picture_width, int text_width, int name_width, int text_height);

 private:
  int widest_time_width();

  OsdRenderer renderer_;
  int time_width_ = 0;
  GlyphImage name_{};
  std::vector<int32_t> time_;
};

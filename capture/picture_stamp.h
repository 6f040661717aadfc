// The camera name and the local date and time as every picture of a PC
// camera carries them: the name at (20, 20), the time "%Y-%m-%d %H:%M:%S"
// at (1000, 20) on a 1280-wide picture and at (400, 20) on any other, both
// white, drawn into the source picture before it is scaled. The name is
// rendered once; the time is put together from cached characters.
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

 private:
  OsdRenderer renderer_;
  GlyphImage name_{};
  std::vector<int32_t> time_;
};

// Where the time goes on pictures too narrow for its usual place: it is
// drawn whole, inside the picture, and never over the name.
#include "capture/picture_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kBlack = 16;

struct Extent {
  int pixels = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The Y samples the stamp changed in rows first_row.. of a YUYV picture.
Extent changed(const std::vector<uint8_t>& picture, int width, int height, int first_row = 0) {
  Extent e;
  for (int y = first_row; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (picture[(size_t(y) * width + x) * 2] == kBlack) continue;
      ++e.pixels;
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
    }
  return e;
}

std::vector<uint8_t> stamped(const char* name, int width, int height) {
  static const std::string font = std::string(TARNWICK_PROGRAM_FOLDER) + "/M.ttf";
  PictureStamp stamp(font.c_str(), name);
  platform::LocalTime now;
  now.year = 2026, now.month = 12, now.day = 28, now.hour = 23, now.minute = 59, now.second = 58;
  std::vector<uint8_t> picture(size_t(width) * height * 2, kBlack);
  stamp.stamp({picture.data(), width, height, kSourceYuyv}, now);
  return picture;
}

}  // namespace

TEST(PictureStampPlace, KeepsTheUsualPlaceWhereTheTimeFitsElseRightAligns) {
  struct Case {
    int picture_width, text_width, name_width;
    PictureStamp::Place expected;
  } cases[] = {
      {1280, 250, 60, {1000, 20}},  // as always on 1280
      {1920, 250, 60, {400, 20}},
      {640, 240, 60, {400, 20}},    // 400 + 240 = 640: just fits
      {640, 241, 60, {379, 20}},    // one column more: right-aligned, 20 from the edge
      {320, 250, 0, {50, 20}},      // no name: stays on the name's row
      {320, 250, 60, {50, 60}},     // would cover the name: one row lower
      {320, 250, 29, {50, 20}},     // the name ends at column 48: no overlap
      {200, 250, 60, {0, 60}},      // wider than the picture: from the left edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture_width);
    SCOPED_TRACE(c.text_width);
    PictureStamp::Place at = PictureStamp::time_place(c.picture_width, c.text_width, c.name_width, 40);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

TEST(PictureStamp, ASmallCameraCarriesTheWholeTimeInsideThePicture) {
  // The reference: the time alone where it always fits.
  Extent whole = changed(stamped("", 1280, 720), 1280, 720);
  ASSERT_GT(whole.pixels, 200) << "no time drawn at all (is M.ttf there?)";

  Extent small = changed(stamped("", 320, 240), 320, 240);
  EXPECT_EQ(small.pixels, whole.pixels) << "part of the time was cut off";
  EXPECT_GE(small.left, 0);
  EXPECT_LE(small.right, 320 - 20);
  EXPECT_GE(small.top, 20);
  EXPECT_LT(small.bottom, 60);

  // With a name, the time moves below it rather than over it.
  std::vector<uint8_t> named = stamped("Cam", 320, 240);
  Extent below = changed(named, 320, 240, 60);
  EXPECT_EQ(below.pixels, whole.pixels);
  EXPECT_LT(below.bottom, 100);
}

// The live picture in a window: headless the display draws in memory and
// hands each picture to the layer window, where it is read back; under
// Xvfb it draws into the window's native X child, read back from the
// server. The camera preview runs a virtual camera.
#include "capture/preview_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/camera_preview.h"
#include "capture/program_folder.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"
#include "platform/media/virtual_devices.h"
#include "tests/support/presenter_on_xvfb.h"
#include "tests/support/temp_dir.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;

// SDL 1.2 does not free the client side of the graphics context it makes
// for a window given by SDL_WINDOWID (the server's side goes with the
// connection), 160 bytes per display under X11; nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

constexpr int kAreaWidth = 352;
constexpr int kAreaHeight = 288;

// Chroma kept apart so that swapped V and U planes show other colours.
constexpr int kV = 170;
constexpr int kU = 90;
// The luma of the four quadrants: top left, top right, bottom left, bottom right.
constexpr int kQuadrantY[4] = {50, 90, 130, 170};

// A YV12 picture (Y, then V, then U) with one luma per quadrant.
std::vector<uint8_t> quadrant_picture(int width, int height) {
  std::vector<uint8_t> p(size_t(width) * height * 3 / 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[size_t(y) * width + x] = uint8_t(kQuadrantY[(y >= height / 2) * 2 + (x >= width / 2)]);
  size_t chroma = size_t(width / 2) * (height / 2);
  std::fill_n(p.begin() + ptrdiff_t(size_t(width) * height), chroma, uint8_t(kV));
  std::fill_n(p.begin() + ptrdiff_t(size_t(width) * height + chroma), chroma, uint8_t(kU));
  return p;
}

struct Rgb {
  int r, g, b;
};

// YUV to RGB as SDL's software overlay converts: luma taken as it is,
// chroma with the coefficients of its conversion tables.
Rgb expected_colour(int y, int u, int v) {
  auto clip = [](double c) { return std::clamp(int(std::lround(c)), 0, 255); };
  return {clip(y + (0.419 / 0.299) * (v - 128)),
          clip(y - (0.299 / 0.419) * (v - 128) - (0.114 / 0.331) * (u - 128)),
          clip(y + (0.587 / 0.331) * (u - 128))};
}

::testing::AssertionResult close_to(Rgb shown, Rgb want, const char* where) {
  const int tolerance = 6;
  if (std::abs(shown.r - want.r) <= tolerance && std::abs(shown.g - want.g) <= tolerance &&
      std::abs(shown.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": shown (" << shown.r << ", " << shown.g << ", "
                                       << shown.b << "), expected (" << want.r << ", " << want.g
                                       << ", " << want.b << ")";
}

// Checks a window-sized picture of the quadrant picture: each quadrant's
// colour a few pixels either side of the window's middle lines, so a
// picture cropped instead of scaled, or shown with V and U swapped, fails.
void expect_quadrants_scaled_to_window(const std::function<Rgb(int, int)>& pixel, int width,
                                       int height) {
  const int margin = 6;
  const int xs[2] = {width / 2 - margin, width / 2 + margin};
  const int ys[2] = {height / 2 - margin, height / 2 + margin};
  const int corners_x[2] = {margin, width - 1 - margin};
  const int corners_y[2] = {margin, height - 1 - margin};
  for (int q = 0; q < 4; ++q) {
    Rgb want = expected_colour(kQuadrantY[q], kU, kV);
    int col = q % 2, row = q / 2;
    EXPECT_TRUE(close_to(pixel(xs[col], ys[row]), want, "next to the middle"))
        << "quadrant " << q << " at (" << xs[col] << ", " << ys[row] << ")";
    EXPECT_TRUE(close_to(pixel(corners_x[col], corners_y[row]), want, "in the corner"))
        << "quadrant " << q << " at (" << corners_x[col] << ", " << corners_y[row] << ")";
  }
}

template <class Predicate>
bool eventually(Predicate p, std::chrono::milliseconds limit = 5000ms) {
  for (auto waited = 0ms; waited < limit; waited += 10ms) {
    if (p()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return p();
}

// A video area in a dialog-like window of the layer, headless.
class PreviewDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 320, nullptr, nullptr,
                           nullptr, nullptr);
    area_ = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 16, kAreaWidth, kAreaHeight,
                            top_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(area_);
    platform::update_windows();
  }
  void TearDown() override {
    release_ops_object(display_, &PreviewDisplay::destroy);
    if (IsWindow(top_)) DestroyWindow(top_);
  }

  platform::WindowImage area_image() { return platform::render_window(area_); }
  static Rgb colour_at(const platform::WindowImage& img, int x, int y) {
    COLORREF c = img.rgb(x, y);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
  }
  static int show(PreviewDisplay* d, int width, int height) {
    std::vector<uint8_t> picture = quadrant_picture(width, height);
    return d->show(d->state, width, height, picture.data(), int(picture.size()));
  }

  HWND top_ = nullptr;
  HWND area_ = nullptr;
  PreviewDisplay* display_ = nullptr;
};

TEST_F(PreviewDisplayTest, PictureIsScaledDownToTheWindowInItsPlaneOrder) {
  display_ = preview_display_create(area_, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  ASSERT_TRUE(display_->show && display_->destroy);
  EXPECT_EQ(show(display_, 640, 480), 0);
  platform::WindowImage img = area_image();
  ASSERT_EQ(img.width, kAreaWidth);
  expect_quadrants_scaled_to_window([&](int x, int y) { return colour_at(img, x, y); }, kAreaWidth,
                                    kAreaHeight);
}

TEST_F(PreviewDisplayTest, PictureOfAnotherSizeThanTheOverlayIsNotShown) {
  display_ = preview_display_create_sized(area_, 640, 480, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  platform::WindowImage before = area_image();
  EXPECT_EQ(show(display_, 1280, 720), 0);
  EXPECT_EQ(show(display_, 320, 240), 0);
  EXPECT_EQ(area_image().pixels, before.pixels);
  EXPECT_EQ(display_->show(display_->state, 640, 480, nullptr, 640 * 480 * 3 / 2), -1);
  EXPECT_EQ(display_->show(nullptr, 640, 480, nullptr, 0), -1);

  EXPECT_EQ(show(display_, 640, 480), 0);
  EXPECT_NE(area_image().pixels, before.pixels) << "a picture of the overlay's size is shown";
}

TEST_F(PreviewDisplayTest, OverlayOfTheMainStreamSizeIsScaledUp) {
  display_ = preview_display_create_sized(area_, 320, 240, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  EXPECT_EQ(show(display_, 320, 240), 0);
  platform::WindowImage img = area_image();
  expect_quadrants_scaled_to_window([&](int x, int y) { return colour_at(img, x, y); }, kAreaWidth,
                                    kAreaHeight);
}

TEST_F(PreviewDisplayTest, OneDisplayAtATimeAndBadArgumentsGiveNone) {
  EXPECT_FALSE(preview_display_create(nullptr, kAreaWidth, kAreaHeight));
  EXPECT_FALSE(preview_display_create(area_, 0, kAreaHeight));
  EXPECT_FALSE(preview_display_create_sized(area_, 641, 480, kAreaWidth, kAreaHeight));
  EXPECT_FALSE(preview_display_create_sized(area_, 640, -2, kAreaWidth, kAreaHeight));

  display_ = preview_display_create(area_, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  EXPECT_FALSE(preview_display_create(area_, kAreaWidth, kAreaHeight)) << "SDL has one surface";

  void* old_state = display_->state;
  release_ops_object(display_, &PreviewDisplay::destroy);
  // What a capture still holding the old entry might do: nothing happens.
  std::vector<uint8_t> picture = quadrant_picture(640, 480);
  EXPECT_EQ(preview_display_show(old_state, 640, 480, picture.data(), int(picture.size())), 0);
  EXPECT_EQ(preview_display_destroy(old_state), -1) << "freed once only";
  EXPECT_EQ(preview_display_destroy(nullptr), -1);

  display_ = preview_display_create(area_, kAreaWidth, kAreaHeight);
  EXPECT_TRUE(display_) << "a display can be made again once the last is gone";
}

TEST_F(PreviewDisplayTest, ShowsRacingTheDestroyNeverTouchAFreedDisplay) {
  display_ = preview_display_create(area_, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  void* state = display_->state;
  std::atomic<int> shown{0};
  std::thread capture([&] {
    std::vector<uint8_t> picture = quadrant_picture(640, 480);
    for (int i = 0; i < 300; ++i) {
      preview_display_show(state, 640, 480, picture.data(), int(picture.size()));
      shown.fetch_add(1);
    }
  });
  ASSERT_TRUE(eventually([&] { return shown.load() >= 20; }));
  release_ops_object(display_, &PreviewDisplay::destroy);
  capture.join();
}

// ---- The camera preview with a virtual camera -------------------------------------------

class CameraPreviewTest : public PreviewDisplayTest {
 protected:
  void SetUp() override {
    PreviewDisplayTest::SetUp();
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    platform::reset_virtual_camera_controls();
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=640x480:rate=25,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
    std::snprintf(camera_.name, sizeof(camera_.name), "Cam");
    camera_.device_number = 1;
  }
  void TearDown() override {
    stop_camera_preview();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    PreviewDisplayTest::TearDown();
  }

  // The cameras' numbers are kept in the configuration folder.
  testing_support::TempHome home_;

  // The preview let its display go: nothing is left in its objects and a
  // new display can be made.
  void expect_released() {
    EXPECT_FALSE(camera_preview.capture);
    EXPECT_FALSE(camera_preview.display);
    EXPECT_FALSE(camera_preview.raw_fanout.preview.load());
    PreviewDisplay* again = preview_display_create(area_, kAreaWidth, kAreaHeight);
    EXPECT_TRUE(again);
    release_ops_object(again, &PreviewDisplay::destroy);
  }

  PcCameraFields camera_{};
};

TEST_F(CameraPreviewTest, PcCameraIsShownInTheAreaUntilStopped) {
  platform::WindowImage background = area_image();
  ASSERT_EQ(start_camera_preview(area_, kAreaWidth, kAreaHeight, 1, &camera_), 0);
  ASSERT_TRUE(camera_preview.capture);
  ASSERT_TRUE(camera_preview.display);
  EXPECT_EQ(camera_preview.raw_fanout.preview.load(), camera_preview.display);
  EXPECT_FALSE(camera_preview.raw_fanout.main_encoder);
  EXPECT_FALSE(camera_preview.raw_fanout.sub_encoder);
  EXPECT_FALSE(camera_preview.raw_fanout.motion_detector);

  // testsrc2 fills the whole picture, so hardly a pixel keeps the background.
  auto changed = [&] {
    platform::WindowImage img = area_image();
    size_t differing = 0;
    for (size_t i = 0; i < img.pixels.size(); ++i) differing += img.pixels[i] != background.pixels[i];
    return differing > img.pixels.size() * 9 / 10;
  };
  EXPECT_TRUE(eventually(changed));

  EXPECT_EQ(stop_camera_preview(), 0);
  expect_released();
}

TEST_F(CameraPreviewTest, CamerasWithoutAPictureHereKeepTheDisplayUntilStopped) {
  struct Case {
    int type;
    int device_number;
    int result;
  };
  // ONVIF and RTSP cameras, an empty slot, a PC camera that is not there.
  for (Case c : {Case{2, 1, -1}, Case{3, 1, -1}, Case{0, 1, 0}, Case{1, 7, -1}}) {
    SCOPED_TRACE("camera type " + std::to_string(c.type) + ", device " +
                 std::to_string(c.device_number));
    camera_.device_number = c.device_number;
    EXPECT_EQ(start_camera_preview(area_, kAreaWidth, kAreaHeight, c.type, &camera_), c.result);
    EXPECT_FALSE(camera_preview.capture);
    EXPECT_TRUE(camera_preview.display);
    EXPECT_EQ(camera_preview.raw_fanout.preview.load(), camera_preview.display);
    EXPECT_EQ(stop_camera_preview(), 0);
    expect_released();
  }
}

void drop_frame(RawFanout*, int, int, int, const uint8_t*, int) {}

TEST_F(CameraPreviewTest, CameraHeldByARunningChannelIsNotPreviewed) {
  RawFanout channel_fanout{};
  StreamSizes sizes{2, 0, 0};
  CameraCapture* channel_capture = capture_start(&camera_, &sizes, &channel_fanout, drop_frame);
  ASSERT_TRUE(channel_capture);
  EXPECT_EQ(start_camera_preview(area_, kAreaWidth, kAreaHeight, 1, &camera_), -1);
  EXPECT_FALSE(camera_preview.capture);
  EXPECT_EQ(stop_camera_preview(), 0);
  expect_released();
  release_ops_object(channel_capture, &CameraCapture::stop);
}

TEST_F(CameraPreviewTest, NoPreviewWhileAnotherDisplayIsShown) {
  display_ = preview_display_create(area_, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  EXPECT_EQ(start_camera_preview(area_, kAreaWidth, kAreaHeight, 1, &camera_), -1);
  EXPECT_FALSE(camera_preview.capture);
  EXPECT_FALSE(camera_preview.display);
  EXPECT_EQ(stop_camera_preview(), 0);
}

// ---- Under an X server ----------------------------------------------------------------

class PreviewDisplayX11Test : public test_support::PresenterOnXvfb {
 protected:
  void TearDown() override {
    release_ops_object(display_, &PreviewDisplay::destroy);
    if (top_ && IsWindow(top_)) DestroyWindow(top_);
    PresenterOnXvfb::TearDown();
  }

  // What the server shows in an X window, as colours.
  std::vector<Rgb> window_pixels(unsigned long window, int width, int height) {
    XSync(dpy_, False);
    XImage* img = XGetImage(dpy_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<Rgb> out;
    if (!img) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned long v = XGetPixel(img, x, y);
        out.push_back({int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
      }
    XDestroyImage(img);
    return out;
  }

  HWND top_ = nullptr;
  PreviewDisplay* display_ = nullptr;
};

TEST_F(PreviewDisplayX11Test, PreviewWindowShowsThePictureScaled) {
  top_ = CreateWindowExA(0, "Static", "preview", WS_POPUP | WS_VISIBLE, 30, 40, 400, 320, nullptr,
                         nullptr, nullptr, nullptr);
  HWND area = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 16, kAreaWidth, kAreaHeight,
                              top_, nullptr, nullptr, nullptr);
  settle();
  // SDL cannot reach the X server: no display, and nothing left behind
  // that would stop the next one.
  setenv("DISPLAY", ":65000", 1);
  EXPECT_FALSE(preview_display_create(area, kAreaWidth, kAreaHeight));
  setenv("DISPLAY", server_.display().c_str(), 1);

  display_ = preview_display_create(area, kAreaWidth, kAreaHeight);
  ASSERT_TRUE(display_);
  unsigned long native = platform::native_child_window(area);
  ASSERT_NE(native, 0u);

  std::vector<uint8_t> picture = quadrant_picture(640, 480);
  std::vector<Rgb> shown;
  auto top_left_shown = [&] {
    EXPECT_EQ(display_->show(display_->state, 640, 480, picture.data(), int(picture.size())), 0);
    shown = window_pixels(native, kAreaWidth, kAreaHeight);
    return !shown.empty() && close_to(shown[size_t(10) * kAreaWidth + 10],
                                  expected_colour(kQuadrantY[0], kU, kV), "top left");
  };
  ASSERT_TRUE(eventually(top_left_shown));
  expect_quadrants_scaled_to_window([&](int x, int y) { return shown[size_t(y) * kAreaWidth + x]; },
                                    kAreaWidth, kAreaHeight);
}

}  // namespace

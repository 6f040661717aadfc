// A PC camera channel end to end: a virtual camera and a virtual sound
// input through start_channel, the capture, the encoders and the recorder,
// read back from the recording files with a reader of our own and FFmpeg's
// decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "platform/media/virtual_devices.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/recorded_frames.h"
#include "tests/support/pinewell_double.h"
#include "tests/support/temp_dir.h"


using namespace testing_support;
using namespace channel_test_support;
using namespace recorded_frames;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Where the name ends on a picture of the grey camera: the rightmost column
// left of the time with bright text in rows 20..60. In 640 columns the time
// is right-aligned and begins at 340 at the earliest.
int name_extent(const Luma& picture, uint8_t background) {
  int rightmost = 0;
  for (int row = 20; row < 60; ++row)
    for (int x = 0; x < 336; ++x)
      if (picture.at(x, row) > background + 60) rightmost = std::max(rightmost, x);
  return rightmost;
}

class CameraChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARNWICK_VIRTUAL_CAMERAS",
           "Test Camera=color=c=0x5a7ab4:size=640x480:rate=25,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    PinewellDouble::instance().reset();
    PipelineFactories factories = default_pipeline_factories();
    factories.fill_channel_callbacks = fill_idle_callbacks;
    set_pipeline_factories(factories);
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    stop_and_forget_every_channel();
    set_pipeline_factories(default_pipeline_factories());
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    platform::reset_virtual_camera_controls();
  }

  static void configure_pc_camera(int ch, const char* name, int device_number) {
    CameraRecord& camera = camera_table[ch];
    camera = CameraRecord{};
    number_cameras();
    camera.type = kCameraPc;
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof(camera.name), "%s", name);
    camera.source.pc.device_number = device_number;
  }

  TempHome home;
  std::vector<std::string> boxes;
};

TEST_F(CameraChannel, RecordsStampedMainAndSubPicturesAndSoundAndRenamesLive) {
  configure_pc_camera(0, "Cam", 1);
  ASSERT_EQ(camera_table[0].main_stream.resolution, 2);
  ASSERT_EQ(camera_table[0].sub_stream.resolution, 0);
  ASSERT_EQ(start_channel(0), 0);
  ASSERT_NE(channel_runtime_table[0].camera_capture, nullptr);
  ASSERT_TRUE(PinewellDouble::instance().registered(0));
  std::this_thread::sleep_for(1500ms);

  // A Chinese name, longer than the first: drawn from the program's font.
  const std::string renamed = platform::utf8_to_gbk(reinterpret_cast<const char*>(u8"前门摄像头 Two"));
  std::snprintf(camera_table[0].name, sizeof(camera_table[0].name), "%s", renamed.c_str());
  CameraCapture* before = channel_runtime_table[0].camera_capture;
  ASSERT_EQ(rename_channel(0), 0);
  EXPECT_NE(channel_runtime_table[0].camera_capture, nullptr);
  EXPECT_NE(channel_runtime_table[0].camera_capture, before);
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(stop_channel(0), 0);
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
  EXPECT_TRUE(boxes.empty());

  std::vector<std::string> calls = PinewellDouble::instance().calls();
  EXPECT_EQ(calls, (std::vector<std::string>{"startchl 0",
                                             std::string("updatename 0 ") +
                                                 reinterpret_cast<const char*>(u8"前门摄像头 Two"),
                                             "stopchl 0"}));
  ASSERT_EQ(PinewellDouble::instance().records().size(), 1u);
  EXPECT_STREQ(PinewellDouble::instance().records()[0].name, "Cam");
  int live[3] = {0, 0, 0};
  for (const PinewellFrame& f : PinewellDouble::instance().frames()) ++live[f.kind];
  EXPECT_GT(live[0], 0);
  EXPECT_GT(live[1], 0);
  EXPECT_GT(live[2], 0);

  std::vector<RecordedFrame> frames =
      read_channel_recordings(home.path() + "/Tarnwick/record/chl0");
  std::map<int, int> per_stream;
  for (const RecordedFrame& f : frames) {
    ++per_stream[f.stream];
    if (f.stream == 2) {
      EXPECT_EQ(f.frame_type, 10);
      EXPECT_EQ(f.bytes.size(), 400u);
    } else {
      EXPECT_TRUE(f.frame_type == 1 || f.frame_type == 3);
    }
  }
  // Three seconds: 15 and 10 pictures a second, ten sound blocks a second;
  // room for a slow machine.
  EXPECT_GE(per_stream[0], 15);
  EXPECT_GE(per_stream[1], 10);
  EXPECT_GE(per_stream[2], 10);
  for (int stream : {0, 1}) {
    auto first = std::find_if(frames.begin(), frames.end(),
                              [&](const RecordedFrame& f) { return f.stream == stream; });
    ASSERT_NE(first, frames.end());
    EXPECT_EQ(first->frame_type, 3) << "a recording begins with a key frame";
  }

  std::vector<Luma> mains = decode_stream(frames, 0, AV_CODEC_ID_H264);
  std::vector<Luma> subs = decode_stream(frames, 1, AV_CODEC_ID_H264);
  std::vector<Luma> sound = decode_stream(frames, 2, AV_CODEC_ID_PCM_ALAW);
  EXPECT_EQ(int(mains.size()), per_stream[0]);
  EXPECT_EQ(int(subs.size()), per_stream[1]);
  ASSERT_EQ(int(sound.size()), per_stream[2]);
  for (const Luma& p : mains) ASSERT_TRUE(p.width == 640 && p.height == 480);
  for (const Luma& p : subs) ASSERT_TRUE(p.width == 320 && p.height == 240);
  for (const Luma& s : sound) {
    EXPECT_EQ(s.width, 400) << "400 A-law bytes are 400 samples";
    EXPECT_GT(s.y[0], 8) << "the sine (an eighth of full scale), not silence";
  }

  // The grey camera's picture is the same everywhere but where the name
  // and the time are stamped in white.
  const Luma& last = mains.back();
  const uint8_t background = last.at(320, 300);
  auto near_text = [](int x, int y) { return y >= 4 && y < 76 && (x < 316 || x >= 320); };
  int bright = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (!near_text(x, y)) {
        ASSERT_NEAR(last.at(x, y), background, 4) << x << "," << y;
      }
      if (y >= 20 && y < 60 && last.at(x, y) > background + 60) ++bright;
    }
  EXPECT_GT(bright, 400);
  // The new name reaches further right than "Cam" did.
  const int short_name = name_extent(mains[2], background);
  const int long_name = name_extent(last, background);
  EXPECT_GT(short_name, 40);
  EXPECT_LT(short_name, 100);
  EXPECT_GT(long_name, short_name + 80);
}

TEST_F(CameraChannel, MissingCameraFailsTheStartAndLeavesNothing) {
  configure_pc_camera(1, "Nowhere", 2);
  EXPECT_EQ(start_channel(1), -1);
  const ChannelRuntime& rt = channel_runtime_table[1];
  EXPECT_EQ(rt.camera_capture, nullptr);
  EXPECT_EQ(rt.main_stream_encoder, nullptr);
  EXPECT_EQ(rt.sub_stream_encoder, nullptr);
  EXPECT_EQ(rt.recorder, nullptr);
  EXPECT_EQ(rt.remote_sink, nullptr);
  EXPECT_FALSE(PinewellDouble::instance().registered(1));
  EXPECT_TRUE(PinewellDouble::instance().calls().empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(restart_channel(1), -1);

  // A camera that one channel holds cannot start a second one.
  configure_pc_camera(2, "Holder", 1);
  configure_pc_camera(3, "Second", 1);
  ASSERT_EQ(start_channel(2), 0);
  EXPECT_EQ(start_channel(3), -1);
}

// Two cameras set up, the first one gone at the next start: the second
// keeps its number and records into its own channel only; the first
// camera's channel fails rather than show the second camera's pictures.
TEST_F(CameraChannel, ACameraKeepsItsNumberWhenAnotherIsUnplugged) {
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         "First=color=c=black:size=640x480:rate=25,format=yuyv422;"
         "Second=color=c=white:size=640x480:rate=25,format=yuyv422",
         1);
  ASSERT_EQ(listed_number("First"), 1);
  ASSERT_EQ(listed_number("Second"), 2);
  configure_pc_camera(0, "First", 1);
  configure_pc_camera(1, "Second", 2);
  for (int ch : {0, 1}) ASSERT_EQ(start_channel(ch), 0);
  std::this_thread::sleep_for(500ms);
  for (int ch : {0, 1}) ASSERT_EQ(stop_channel(ch), 0);
  const std::string record = home.path() + "/Tarnwick/record/";
  const size_t first_run = read_channel_recordings(record + "chl0").size();
  ASSERT_GT(first_run, 0u);

  platform::set_virtual_camera_present("First", false);
  EXPECT_EQ(listed_number("Second"), 2);
  EXPECT_EQ(start_channel(0), -1) << "the first camera's channel took another camera";
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
  ASSERT_EQ(start_channel(1), 0);
  std::this_thread::sleep_for(1000ms);
  ASSERT_EQ(stop_channel(1), 0);
  EXPECT_EQ(read_channel_recordings(record + "chl0").size(), first_run);
  std::vector<Luma> mains = decode_stream(read_channel_recordings(record + "chl1"), 0, AV_CODEC_ID_H264);
  ASSERT_FALSE(mains.empty());
  EXPECT_GT(mains.back().at(320, 300), 200) << "channel 1 shows another camera than its own";

  // Plugged in again, the first camera has its number and channel back.
  platform::set_virtual_camera_present("First", true);
  EXPECT_EQ(listed_number("First"), 1);
  EXPECT_EQ(start_channel(0), 0);
}

TEST_F(CameraChannel, UnpluggedCameraRaisesTheStallFlagForTheWatchdog) {
  // A moving picture, so that only the loss of the camera can raise the flag.
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Test Camera=testsrc2=size=640x480:rate=25", 1);
  configure_pc_camera(4, "Cam", 1);
  ASSERT_EQ(start_channel(4), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stall_flags[4].load(), 0);
  platform::set_virtual_camera_present("Test Camera", false);
  bool raised = false;
  for (int i = 0; i < 300 && !raised; ++i) {
    std::this_thread::sleep_for(10ms);
    raised = stall_flags[4].load() == 1;
  }
  EXPECT_TRUE(raised);
  // What the watchdog does: stop, then restart once the camera is back.
  ASSERT_EQ(stop_channel(4), 0);
  EXPECT_EQ(restart_channel(4), -1);
  platform::set_virtual_camera_present("Test Camera", true);
  EXPECT_EQ(restart_channel(4), 0);
}

}  // namespace

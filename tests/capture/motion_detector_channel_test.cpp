// Motion snapshots on a running channel: a virtual camera with a moving
// picture and a virtual sound input, a snapshot every second, and a slow
// thumbnail converter. The capture thread must not wait for the converter:
// the sound blocks it hands on keep the time stamps of their own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/motion_compare.h"
#include "platform/base/message_box.h"
#include "platform/media/virtual_devices.h"
#include "store/config_files.h"
#include "store/playback.h"
#include "store/record_queries.h"
#include "store/time_and_folders.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/motion_detector_support.h"
#include "tests/support/pinewell_double.h"
#include "tests/support/temp_dir.h"

using namespace channel_test_support;
using namespace std::chrono_literals;

namespace {

// A sound block is 800 bytes of 16-bit samples at 8000 Hz.
constexpr uint32_t kSoundBlockMs = 50;

// The time stamps of every stored sound block of the channel's recordings
// of today, in the order they were stored, read through the store's own
// file list and playback.
std::vector<uint32_t> stored_sound_times(const std::string& record_root, int channel) {
  char today[kDateTextSize];
  today_text(today);
  std::vector<RecordFileInfo> files(64);
  int32_t count = 0;
  EXPECT_EQ(nvr_avplayback_getrecordfilelist(channel, record_root.c_str(), today, today, 0,
                                             86399999, files.data(), int(files.size()), &count),
            0);
  std::vector<uint32_t> times;
  std::vector<uint8_t> buffer(1 << 19);
  for (int32_t i = 0; i < count; ++i) {
    PlaybackHandle* h = playback_open_file_below(record_root.c_str(), channel, &files[i], 0, 1);
    if (!h) continue;
    // Sound from the file's start, not only from its first key frame.
    playback_seek(h, 0);
    h->current.cursor = 0;
    for (;;) {
      int32_t type = 0;
      uint32_t time = 0;
      playback_read_frame(h, buffer.data(), uint32_t(buffer.size()), &type, &time);
      if (type == kFrameEnd) break;
      if (type == kFrameAudio) times.push_back(time);
    }
    playback_close(h);
  }
  return times;
}

class MotionOnAChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole picture turns brighter and darker four times a second:
    // motion everywhere at every snapshot interval, at little cost.
    setenv("TARNWICK_VIRTUAL_CAMERAS",
           "Test Camera=color=c=gray:size=640x480:rate=15,"
           "eq=brightness=0.4*mod(floor(t*8)\\,2):eval=frame,format=yuyv422",
           1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    sysconf_reset_cache_for_test();
    testing_support::PinewellDouble::instance().reset();
    PipelineFactories factories = default_pipeline_factories();
    factories.fill_channel_callbacks = fill_idle_callbacks;
    set_pipeline_factories(factories);
    platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
  }
  void TearDown() override {
    stop_and_forget_every_channel();
    set_pipeline_factories(default_pipeline_factories());
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // Channel 0: the first virtual camera, a snapshot at most every second.
  static void configure_camera(const char* name) {
    CameraRecord& camera = camera_table[0];
    camera = CameraRecord{};
    number_cameras();
    camera.type = kCameraPc;
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof(camera.name), "%s", name);
    camera.source.pc.device_number = 1;
    camera.motion.snapshot_interval = 1;
  }
  // The snapshot pictures (not thumbnails) of channel 0.
  static size_t snapshot_pictures() {
    char root[512];
    sysconf_get_root(root);
    size_t pictures = 0;
    for (const std::string& name : motion_test::folder_names(std::string(root) + "/md/ch0"))
      pictures += name.size() == 19;
    return pictures;
  }

  testing_support::TempHome home;
  // A converter that takes a second for every thumbnail.
  motion_test::ProgramFolder program{"sleep 1\nexit 1"};
};

TEST_F(MotionOnAChannel, SoundTimeStampsKeepTheirClockAcrossSnapshots) {
  configure_camera("Moving");
  ASSERT_EQ(start_channel(0), 0);
  std::this_thread::sleep_for(5s);
  ASSERT_EQ(stop_channel(0), 0);
  EXPECT_GE(snapshot_pictures(), 2u) << "snapshots were taken while sound was recorded";

  char root[512];
  sysconf_get_root(root);

  // Each block is stamped when the capture hands it on. Taken against the
  // blocks' own clock (50 ms each), the stamps may lag by a capture cycle
  // or two, never by a snapshot's files or a converter's run. The first
  // second (start-up) and the last half second (stop) are left out.
  std::vector<uint32_t> times = stored_sound_times(std::string(root) + "/record", 0);
  ASSERT_GT(times.size(), 60u);
  std::vector<int64_t> lag;
  for (size_t i = 20; i + 10 < times.size(); ++i)
    lag.push_back(int64_t(times[i]) - int64_t(times[20]) - int64_t(i - 20) * kSoundBlockMs);
  // The samples' clock is known up to the capture's usual delay: anchored
  // at the middle lag, every stamp stays within 100 ms of it.
  std::vector<int64_t> sorted = lag;
  std::sort(sorted.begin(), sorted.end());
  const int64_t usual = sorted[sorted.size() / 2];
  for (size_t i = 0; i < lag.size(); ++i)
    ASSERT_LE(std::llabs(lag[i] - usual), 100) << "block " << i + 20 << " strayed from the clock";
}

// The capture runs its cycle about three times for every picture of a
// 15 fps camera and hands the same pictures on again in between. A still
// grey camera raises no stall flag and takes no snapshot; a frozen one
// (its samples stop) raises the flag; a moving one gets its snapshots and
// no stall flag.
class CameraOnAChannel : public MotionOnAChannel {
 protected:
  void SetUp() override {
    MotionOnAChannel::SetUp();
    capture_set_stall_time_ms(1000);
  }
  void TearDown() override {
    capture_set_stall_time_ms(0);
    MotionOnAChannel::TearDown();
  }
  // Runs channel 0 with the camera for `how_long` (frozen after `freeze_after`
  // when given); the stall flag then.
  int run_channel(const char* camera_graph, std::chrono::milliseconds how_long,
                  std::chrono::milliseconds freeze_after = std::chrono::hours(1)) {
    setenv("TARNWICK_VIRTUAL_CAMERAS", camera_graph, 1);
    configure_camera("Cam");
    stall_flags[0] = 0;
    EXPECT_EQ(start_channel(0), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + how_long;
    while (std::chrono::steady_clock::now() < until && stall_flags[0].load() == 0) {
      if (std::chrono::steady_clock::now() - started >= freeze_after)
        platform::set_virtual_camera_frozen(camera_name(camera_graph), true);
      std::this_thread::sleep_for(50ms);
    }
    int flag = stall_flags[0].load();
    EXPECT_EQ(stop_channel(0), 0);
    stall_flags[0] = 0;
    platform::reset_virtual_camera_controls();
    return flag;
  }
  static std::string camera_name(const char* graph) {
    const char* equals = std::strchr(graph, '=');
    return std::string(graph, equals ? size_t(equals - graph) : 0);
  }
};

TEST_F(CameraOnAChannel, StillCameraRaisesNoStallFlagAndFrozenOneDoes) {
  const char* grey = "Still=color=c=gray:size=640x480:rate=15,format=yuyv422";
  EXPECT_EQ(run_channel(grey, 3s), 0) << "a still scene is no stall";
  EXPECT_EQ(snapshot_pictures(), 0u);
  EXPECT_EQ(run_channel(grey, 10s, 500ms), 1) << "samples that stop are";
  EXPECT_EQ(stall_reasons[0].load(), int(StallReason::kNoNewPicture));
}

TEST_F(CameraOnAChannel, MovingCameraTakesSnapshotsWithPicturesHandedOnAgain) {
  EXPECT_EQ(run_channel("Moving=color=c=gray:size=640x480:rate=15,"
                        "eq=brightness=0.4*mod(floor(t*8)\\,2):eval=frame,format=yuyv422",
                        4s),
            0);
  EXPECT_GE(snapshot_pictures(), 2u);
}

// FFmpeg's test picture changes about a tenth of its groups from picture to
// picture: less than "最低" asks for, more than "最高" does.
TEST_F(MotionOnAChannel, TheSameClipTakesSnapshotsAtTheHighestSensitivityOnly) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Clip=testsrc2=size=640x480:rate=15,format=yuyv422", 1);
  auto run = [&](int sensitivity, const std::function<bool()>& until, std::chrono::seconds limit) {
    configure_camera("Clip");
    camera_table[0].motion.sensitivity = sensitivity;
    EXPECT_EQ(start_channel(0), 0);
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end && !until();)
      std::this_thread::sleep_for(50ms);
    EXPECT_EQ(stop_channel(0), 0);
  };
  run(kLowestSensitivity, [] { return false; }, 3s);
  EXPECT_EQ(snapshot_pictures(), 0u) << "the lowest sensitivity took a snapshot";
  run(kHighestSensitivity, [] { return snapshot_pictures() > 0; }, 20s);
  EXPECT_GT(snapshot_pictures(), 0u) << "the highest sensitivity took none";
}

}  // namespace

// A viewer on a real channel: a PC camera channel started by the program's
// lifecycle on a virtual camera and a virtual sound input, registered with
// the running library through the program's own callbacks. The viewer
// watches and hears it live, plays back what it recorded, reads its motion
// snapshots and its settings, and is let go when the channel stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/media/virtual_devices.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/stream_encoder_decoder.h"
#include "tests/pinewell/connection_fixture.h"
#include "tests/support/temp_dir.h"

using namespace pinewell;
using namespace pinewell_test;
namespace fs = std::filesystem;

namespace {

constexpr int kChannel = 0;
// The 640x480 size in this camera description is the size the main-stream and recorded pictures
// are checked against below.
constexpr char kCamera[] = "Test Camera=testsrc2=size=640x480:rate=15,noise=alls=40:allf=t";

template <class Condition>
bool wait_until(Condition condition, int timeout_ms) {
  // Polls every 20 ms and checks once more after the timeout, so a condition that turns true right
  // at the deadline still counts. For example, 10000 ms gives up to 500 sleeps plus that last
  // check.
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// The pictures of the video frames, decoded from the first key frame on.
std::vector<testing_support::DecodedPicture> decode_from_key_frame(
    const std::deque<MediaFrameSeen>& media) {
  testing_support::H264Decoder decoder;
  std::vector<testing_support::DecodedPicture> pictures;
  bool keyed = false;
  for (const MediaFrameSeen& m : media) {
    // Only kind 0 frames (video) reach the decoder; sound (kind 1) and the playback end marker
    // (kind 2) are skipped.
    if (m.kind != 0) continue;
    // Once a frame of type 3 (the key frame) is seen, `keyed` stays true, so the non-key frames
    // after it are decoded too; frames before it are dropped because H.264 cannot decode them
    // without their reference.
    keyed = keyed || m.frame_type == 3;
    if (!keyed) continue;
    // One fed frame can yield zero or more pictures.
    for (const auto& p : decoder.decode(m.data)) pictures.push_back(p);
  }
  return pictures;
}

int count_kind(const std::deque<MediaFrameSeen>& media, int kind) {
  return int(std::count_if(media.begin(), media.end(),
                           [&](const MediaFrameSeen& m) { return m.kind == kind; }));
}

std::vector<std::string> snapshot_pictures(const std::string& folder) {
  std::vector<std::string> pictures;
  std::error_code error;
  // The error_code overload yields an empty range instead of throwing while the folder does not
  // exist yet.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // Keeps names of exactly 15 characters plus ".jpg"; the "<stem>_thumbnail.jpg" files are
    // longer and so are left out.
    if (name.size() == 19 && name.substr(15) == ".jpg") pictures.push_back(name);
  }
  // Sorted so that [0] names the same file on each call.
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

class ConnectionChannelTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    // The virtual devices and program folder are set before the base SetUp starts the server, so
    // the channel opens these devices.
    setenv("TARNWICK_VIRTUAL_CAMERAS", kCamera, 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    set_pipeline_factories(default_pipeline_factories());
    // Answers every message box with IDOK instead of blocking, and keeps the text; TearDown
    // expects none was shown.
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes_.push_back(text);
      return IDOK;
    });
    ConnectionFixture::SetUp();
  }
  void TearDown() override {
    // The channel is stopped before the base TearDown stops the server, and its record and stall
    // flag go back to defaults for the next test.
    stop_channel(kChannel);
    camera_table[kChannel] = CameraRecord{};
    stall_flags[kChannel] = 0;
    ConnectionFixture::TearDown();
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    platform::reset_virtual_camera_controls();
    EXPECT_TRUE(boxes_.empty());
  }

  void configure_camera() {
    CameraRecord& camera = camera_table[kChannel];
    camera = CameraRecord{};
    channel_test_support::number_cameras();
    camera.type = kCameraPc;
    // The type is set before the defaults are applied. The ASSERT below only returns from this
    // helper, so the test body goes on even if the save fails.
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof camera.name, "Yard");
    camera.source.pc.device_number = 1;
    camera.record_schedule.mode = kScheduleAlways;
    camera.motion.mode = kScheduleAlways;
    camera.motion.snapshot_interval = 1;
    ASSERT_EQ(camera_record_save(kChannel, &camera), 0);
  }

  testing_support::TempHome home_;
  std::vector<std::string> boxes_;
};

TEST_F(ConnectionChannelTest, LiveHistorySnapshotsAndSettingsOfARealChannel) {
  configure_camera();
  // Milliseconds of the day, later compared with history spans and playback timestamps with a 1000
  // ms allowance.
  const uint32_t started_ms = platform::local_now().ms_of_day();
  ASSERT_EQ(start_channel(kChannel), 0);
  auto v = logged_in(kChannel);

  // Live main stream with sound.
  v->play(1, 1);
  ASSERT_TRUE(wait_until([&] {
    // Each poll waits up to 100 ms for one frame more than already held; it needs 12 video and 4
    // sound frames.
    v->collect_media(v->media().size() + 1, 100);
    return count_kind(v->media(), 0) >= 12 && count_kind(v->media(), 1) >= 4;
  }, 10000));
  std::vector<testing_support::DecodedPicture> main = decode_from_key_frame(v->media());
  ASSERT_GE(main.size(), 8u);
  for (const auto& p : main) ASSERT_TRUE(p.width == 640 && p.height == 480);
  for (const MediaFrameSeen& m : v->media()) {
    if (m.kind == 1) {
      // Live sound arrives with frame type 10, while recorded sound plays back with 0.
      EXPECT_EQ(m.frame_type, 10);
    }
  }

  // The sub stream alone, after a pause that lets the main stream's last
  // frames arrive.
  v->play(0, 0);
  // sync lets the main stream's late frames arrive before the buffer is cleared, so they are not
  // counted as sub-stream frames.
  ASSERT_TRUE(v->sync());
  v->media().clear();
  v->play(2, 0);
  ASSERT_TRUE(v->collect_media(10, 5000));
  EXPECT_EQ(count_kind(v->media(), 1), 0);
  std::vector<testing_support::DecodedPicture> sub = decode_from_key_frame(v->media());
  ASSERT_GE(sub.size(), 5u);
  for (const auto& p : sub) ASSERT_TRUE(p.width == 320 && p.height == 240);

  // Recording switched off from the viewer: the recorder closes its file,
  // which then reads back whole.
  Bytes record_off{1};
  // A one-byte payload (value 1) followed by the key and value in fixed 64- and 256-byte fields,
  // sent as message 83.
  put_text(record_off, "KEY_RECORD", 64);
  put_text(record_off, "KEY_OFF", 256);
  v->send(83, record_off);
  ASSERT_TRUE(v->sync());

  // What the channel recorded, played back by time to its end.
  platform::LocalTime today = platform::local_now();
  // Year, month, day, then a span from 0 to 86400000 ms, which is the whole day.
  const int32_t window[5] = {today.year, today.month, today.day, 0, 86400000};
  HistoryReply history;
  // Retried because the recorder may still be closing its file after recording was switched off.
  ASSERT_TRUE(wait_until([&] {
    history = v->open_history(window, 0, 1);
    return history.result == 0;
  }, 10000));
  ASSERT_FALSE(history.spans.empty());
  EXPECT_GE(history.spans.front().first + 1000, started_ms);
  v->media().clear();
  v->control(22);
  // Playback started by control 22 must run to its end marker, kind 2.
  ASSERT_TRUE(v->media_until_kind(2, 20000));
  EXPECT_EQ(v->media().back().kind, 2);
  std::vector<testing_support::DecodedPicture> recorded = decode_from_key_frame(v->media());
  EXPECT_GE(recorded.size(), 8u);
  for (const auto& p : recorded) ASSERT_TRUE(p.width == 640 && p.height == 480);
  uint32_t previous = 0;
  for (const MediaFrameSeen& m : v->media()) {
    // Only frames before the end marker are checked for non-decreasing timestamps.
    if (m.kind == 2) break;
    EXPECT_GE(m.timestamp, previous) << "in recording order";
    EXPECT_GE(m.timestamp + 1000, started_ms);
    previous = m.timestamp;
    if (m.kind == 1) {
      EXPECT_EQ(m.frame_type, 0);
    }
  }
  EXPECT_GT(count_kind(v->media(), 1), 0) << "with its sound";
  v->control(25);

  // Motion snapshots of the moving picture, as stored.
  const std::string folder = home_.path() + "/Tarnwick/md/ch0";
  // Both the first picture and its thumbnail must be on disk, because both are compared byte for
  // byte below.
  ASSERT_TRUE(wait_until([&] {
    std::vector<std::string> pictures = snapshot_pictures(folder);
    return !pictures.empty() &&
           fs::exists(folder + "/" + pictures[0].substr(0, 15) + "_thumbnail.jpg");
  }, 20000));
  auto count = v->open_snapshots(0, 0xFFFFFFFF);
  ASSERT_TRUE(count);
  ASSERT_GE(*count, 1u);
  auto times = v->snapshot_times(0, *count);
  ASSERT_TRUE(times);
  EXPECT_EQ(times->size(), *count);
  const std::string first = snapshot_pictures(folder)[0];
  auto picture = v->read_snapshot(0, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(*picture, testing_support::read_file(folder + "/" + first));
  auto thumbnail = v->read_snapshot(0, true);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(*thumbnail, testing_support::read_file(folder + "/" + first.substr(0, 15) + "_thumbnail.jpg"));

  // Its settings, in UTF-8.
  Bytes keys;
  // After the u32 and the byte 2 (followed by three padding bytes) come the two 64-byte key names
  // asked for in message 82.
  put_u32(keys, 5);
  keys.push_back(2);
  keys.insert(keys.end(), 3, 0);
  put_text(keys, "KEY_CAMNAME", 64);
  put_text(keys, "KEY_RECORD", 64);
  v->send(82, keys);
  auto items = v->wait_for(85);
  ASSERT_TRUE(items);
  // The reply is an 8-byte header plus 320 bytes per item: a 64-byte key and a 256-byte value.
  // Each value therefore starts 64 bytes into its item, at 8+64 and 8+320+64.
  ASSERT_EQ(items->payload.size(), 8u + 2 * 320);
  EXPECT_STREQ(reinterpret_cast<const char*>(items->payload.data() + 8 + 64), "Yard");
  EXPECT_STREQ(reinterpret_cast<const char*>(items->payload.data() + 8 + 320 + 64), "KEY_OFF");

  // Stopping the channel lets the viewer go.
  ASSERT_EQ(stop_channel(kChannel), 0);
  // The viewer's connection must be closed by the library within 5 s of the stop.
  EXPECT_TRUE(v->closed_within(5000));
}

}  // namespace

// The encoders inside a running channel: the program's own factories build
// them, pictures and sound handed to the raw fan-out come out of the real
// recorder and the remote-access library's stand-in as H.264 and A-law; a
// file opened at midnight, after the clock was set back across it or at the
// schedule's start, the recorder has them begin with key frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/stream_encoder.h"
#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/recorded_frames.h"
#include "tests/capture/stream_encoder_decoder.h"
#include "tests/support/pinewell_double.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using namespace channel_test_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> picture(int width, int height, int seed) {
  std::vector<uint8_t> data(size_t(width) * height * 3 / 2, 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      data[size_t(y) * width + x] = uint8_t((x + y + seed * 3) % 200 + 20);
  return data;
}

// A key frame begins with its parameter sets and decodes at the stream's size.
void expect_key_frame_of_size(const PinewellFrame& frame, int width, int height) {
  EXPECT_EQ(frame.frame_type, kFrameKey);
  ASSERT_GT(frame.bytes.size(), 5u);
  EXPECT_EQ(frame.bytes[4], 0x67) << "a key frame begins with its SPS";
  H264Decoder decoder;
  std::vector<DecodedPicture> pictures = decoder.decode(frame.bytes);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].width, width);
  EXPECT_EQ(pictures[0].height, height);
}

// A capture's cycle, main picture, sub picture, one sound block, every 40 ms
// on a thread of its own until stopped.
class CaptureFeed {
 public:
  explicit CaptureFeed(ChannelRuntime& rt) {
    for (int i = 0; i < 4; ++i) {
      mains_.push_back(picture(640, 480, i));
      subs_.push_back(picture(320, 240, i));
    }
    thread_ = std::thread([this, &rt] {
      for (int i = 0; !stop_; ++i) {
        const auto& main = mains_[i % 4];
        const auto& sub = subs_[i % 4];
        dispatch_raw_frame(&rt.raw_fanout, kStreamMain, 640, 480, main.data(), int(main.size()));
        dispatch_raw_frame(&rt.raw_fanout, kStreamSub, 320, 240, sub.data(), int(sub.size()));
        dispatch_raw_frame(&rt.raw_fanout, kStreamAudio, 0, 0, pcm_.data(), int(pcm_.size()));
        std::this_thread::sleep_for(40ms);
      }
    });
  }
  ~CaptureFeed() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::vector<std::vector<uint8_t>> mains_, subs_;
  std::vector<uint8_t> pcm_ = std::vector<uint8_t>(800, 0);
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The channel is built as the program builds it, with a remote-access
// double that serves nobody.
void use_the_programs_factories() {
  PinewellDouble::instance().reset();
  PipelineFactories factories = default_pipeline_factories();
  ASSERT_NE(factories.encoder_create, nullptr) << "the program builds its encoders";
  factories.fill_channel_callbacks = fill_idle_callbacks;
  set_pipeline_factories(factories);
}

class ChannelOnTestClock : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    sysconf_reset_cache_for_test();
    use_the_programs_factories();
  }
  void TearDown() override {
    camera_table[kChannel] = CameraRecord{};
    set_pipeline_factories(default_pipeline_factories());
    platform::clear_test_clock();
    sysconf_reset_cache_for_test();
  }

  static constexpr int kChannel = 3;
  TempHome home;
};

}  // namespace

// Key frames only every 12 seconds, and a moment after the start the
// recording opens a new file whose picture chains are broken: the new file
// must not wait for the next key frames.
struct NewFileCase {
  const char* name;
  int64_t start_s, then_s;  // epoch seconds (UTC); then at .200
  bool by_periods;          // 10:00 to 10:05 every day, else always
  const char* earlier_file;  // below the channel's folder; null when none
  const char* new_file;
};

class ChannelNewFile : public ChannelOnTestClock, public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(ChannelNewFile, BeginsWithTheKeyFramesAskedForAsItOpens) {
  const NewFileCase& c = GetParam();
  platform::set_test_clock(c.start_s * 1000);
  CameraRecord& camera = camera_table[kChannel];
  camera = CameraRecord{};
  camera.type = kCameraOnvif;  // no capture of our own: the test hands in the frames
  std::strcpy(camera.name, "ipcam");
  camera_record_defaults(&camera);
  camera.main_stream.key_interval = camera.sub_stream.key_interval = 12;
  if (c.by_periods) {
    camera.record_schedule.mode = kScheduleByPeriods;
    for (uint8_t& day : camera.record_schedule.day_flags) day = 1;
    camera.record_schedule.periods[0] = {10 * 60, 10 * 60 + 5};
  }
  ASSERT_EQ(start_channel(kChannel), 0);
  {
    CaptureFeed feed(channel_runtime_table[kChannel]);
    std::this_thread::sleep_for(500ms);
    platform::set_test_clock(c.then_s * 1000 + 200);
    std::this_thread::sleep_for(700ms);
  }
  EXPECT_EQ(stop_channel(kChannel), 0);

  const std::string channel_folder = home.path() + "/Tarnwick/record/chl3/";
  if (c.earlier_file) {
    EXPECT_TRUE(fs::exists(channel_folder + c.earlier_file));
  }
  const std::string new_file = channel_folder + c.new_file;
  ASSERT_TRUE(fs::exists(new_file));
  std::vector<recorded_frames::RecordedFrame> frames = recorded_frames::read_recording(new_file);
  for (int stream : {kStreamMain, kStreamSub}) {
    SCOPED_TRACE(stream);
    size_t frames_of_stream = 0;
    for (const auto& f : frames) {
      if (f.stream != stream) continue;
      if (frames_of_stream++ == 0) {
        EXPECT_EQ(f.frame_type, kFrameKey);
        ASSERT_GT(f.bytes.size(), 5u);
        EXPECT_EQ(f.bytes[4] & 0x1f, 7) << "the key frame begins with its SPS";
      }
    }
    EXPECT_GE(frames_of_stream, 5u) << "the stream records on right after the new file opens";
    EXPECT_EQ(recorded_frames::decode_stream(frames, stream, AV_CODEC_ID_H264).size(), frames_of_stream)
        << "every picture decodes from the file's first one";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Openings, ChannelNewFile,
    ::testing::Values(
        NewFileCase{"Midnight", 1704153599, 1704153600, false, "2024-01-01/235959.mda", "2024-01-02/000000.mda"},
        // 2024-01-02 00:00:09, set back to 2024-01-01 23:59:10.
        NewFileCase{"ClockSetBackAcrossMidnight", 1704153609, 1704153550, false, "2024-01-02/000009.mda",
                    "2024-01-01/235910.mda"},
        // 2024-01-01 09:59:59, the schedule's period begins at 10:00.
        NewFileCase{"ScheduleStart", 1704103199, 1704103200, true, nullptr, "2024-01-01/100000.mda"}),
    [](const ::testing::TestParamInfo<NewFileCase>& info) { return info.param.name; });

TEST(StreamEncoderChannel, ChannelEncodesRecordsAndServesBothStreamsAndSound) {
  TempHome home;
  setenv("TZ", "UTC", 1);
  tzset();
  platform::set_test_clock(int64_t(1704103200) * 1000);  // 2024-01-01 10:00:00
  sysconf_reset_cache_for_test();
  use_the_programs_factories();

  const int ch = 3;
  CameraRecord& camera = camera_table[ch];
  camera = CameraRecord{};
  camera.type = kCameraOnvif;  // no capture of our own: the test hands in the frames
  std::strcpy(camera.name, "ipcam");
  camera_record_defaults(&camera);
  ASSERT_EQ(camera.main_stream.resolution, 2);
  ASSERT_EQ(camera.sub_stream.resolution, 0);

  ASSERT_EQ(start_channel(ch), 0);
  ChannelRuntime& rt = channel_runtime_table[ch];
  ASSERT_TRUE(PinewellDouble::instance().registered(ch));
  ASSERT_NE(rt.main_stream_encoder, nullptr);
  ASSERT_NE(rt.sub_stream_encoder, nullptr);
  EXPECT_EQ(rt.raw_fanout.main_encoder, rt.main_stream_encoder);
  EXPECT_EQ(rt.raw_fanout.sub_encoder, rt.sub_stream_encoder);
  EXPECT_NE(rt.main_stream_encoder->push_audio, nullptr);
  EXPECT_EQ(rt.sub_stream_encoder->push_audio, nullptr);
  StreamSettings config{};
  rt.main_stream_encoder->get_config(rt.main_stream_encoder->state, &config);
  EXPECT_EQ(std::memcmp(&config, &camera.main_stream, sizeof(config)), 0);

  {
    CaptureFeed feed(rt);
    std::this_thread::sleep_for(700ms);
    // A viewer starts watching the main stream.
    rt.main_stream_encoder->request_key_frame(rt.main_stream_encoder->state);
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(stop_channel(ch), 0);
  EXPECT_EQ(rt.main_stream_encoder, nullptr);
  EXPECT_EQ(rt.sub_stream_encoder, nullptr);

  std::vector<PinewellFrame> frames = PinewellDouble::instance().frames();
  std::vector<PinewellFrame> by_kind[3];
  for (const PinewellFrame& f : frames) {
    ASSERT_EQ(f.channel, ch);
    ASSERT_GE(f.kind, 0);
    ASSERT_LE(f.kind, 2);
    by_kind[f.kind].push_back(f);
  }
  // 1.2 s at 15 and 10 fps, with room for a slow machine.
  EXPECT_GE(by_kind[0].size(), 5u);
  EXPECT_LE(by_kind[0].size(), 30u);
  EXPECT_GE(by_kind[1].size(), 4u);
  EXPECT_LE(by_kind[1].size(), 20u);
  ASSERT_FALSE(by_kind[0].empty());
  ASSERT_FALSE(by_kind[1].empty());
  expect_key_frame_of_size(by_kind[0][0], 640, 480);
  expect_key_frame_of_size(by_kind[1][0], 320, 240);
  // key_interval 1: besides the first, at least the requested key frame and
  // the regular one a second later.
  int main_keys = 0;
  for (const PinewellFrame& f : by_kind[0]) main_keys += f.frame_type == kFrameKey;
  EXPECT_GE(main_keys, 2);

  ASSERT_FALSE(by_kind[2].empty());
  for (const PinewellFrame& f : by_kind[2]) {
    EXPECT_EQ(f.frame_type, kFrameAudio);
    EXPECT_EQ(f.bytes, std::vector<uint8_t>(400, 0xD5)) << "silence in A-law";
  }

  const std::string file = home.path() + "/Tarnwick/record/chl3/2024-01-01/100000.mda";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_GT(fs::file_size(file), uint64_t(kFrameDataOffset)) << "frames were recorded";

  camera = CameraRecord{};
  set_pipeline_factories(default_pipeline_factories());
  platform::clear_test_clock();
  sysconf_reset_cache_for_test();
}

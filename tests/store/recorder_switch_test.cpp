// The recorder's change of file, fed by the real encoders of a channel (main
// and sub, whose key frames fall at different moments) and sound blocks, on
// the test clock: across a 30-minute rollover and a change of the root (a
// save of the system settings), every frame lands in one file or the other,
// in order, and each file decodes from its first frame with FFmpeg's H.264
// decoder; across midnight the new day's file does so too, with hardly a
// picture lost; and playback by time goes through two files that overlap
// in time as the viewer should see it, in time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "capture/channel_runtime.h"
#include "capture/stream_encoder.h"
#include "platform/base/clock.h"
#include "store/playback.h"
#include "store/recorder.h"
#include "tests/capture/stream_encoder_decoder.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

constexpr int kChannel = 5;

struct Frame {
  int stream = 0;
  int type = 0;
  std::vector<uint8_t> bytes;
  uint32_t time_ms = 0;
  bool operator==(const Frame&) const = default;
};

// What a channel's encoders hand on goes to the recorder, and is noted.
struct Feed {
  EncodedFanout fanout{};  // first: the encoders pass its address
  Recorder* recorder = nullptr;
  std::vector<Frame> sent;

  void store(int stream, int type, const uint8_t* data, int length, uint32_t time_ms) {
    sent.push_back({stream, type, std::vector<uint8_t>(data, data + length), time_ms});
    recorder->write_frame(recorder->state, stream, type, data, length, time_ms);
  }
};
static_assert(std::is_standard_layout_v<Feed>);

void to_feed(EncodedFanout* fanout, int stream, int type, const uint8_t* data, int length, uint32_t time_ms) {
  reinterpret_cast<Feed*>(fanout)->store(stream, type, data, length, time_ms);
}

struct EncoderDeleter {
  void operator()(StreamEncoder* encoder) const {
    encoder->destroy(encoder->state);
    std::free(encoder);
  }
};
using EncoderPtr = std::unique_ptr<StreamEncoder, EncoderDeleter>;

// A picture with detail that moves, so that no frame is trivially small.
std::vector<uint8_t> picture(int width, int height, int number) {
  std::vector<uint8_t> p(size_t(width) * height * 3 / 2, 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[size_t(y) * width + x] = uint8_t(((x + 3 * number) / 8 + y / 8) % 2 * 90 + 60);
  return p;
}

// ---- the test's own reader of the container ---------------------------------

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<Frame> frames_of(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  std::vector<Frame> frames;
  if (b.size() < 32) return frames;
  const uint32_t count = u32_at(b, 28);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 32 + 16 * size_t(i);
    const uint32_t offset = u32_at(b, e), length = u32_at(b, e + 4);
    if (size_t(offset) + length > b.size()) {
      ADD_FAILURE() << "frame " << i << " lies past the end of " << path;
      break;
    }
    frames.push_back({b[e + 12], b[e + 13], std::vector<uint8_t>(b.begin() + offset, b.begin() + offset + length),
                      u32_at(b, e + 8)});
  }
  return frames;
}

// The recordings of a day folder in the order the day index lists them.
std::vector<std::string> recordings_in(const std::string& day_folder) {
  std::vector<uint8_t> index = read_file(day_folder + "record.idx");
  std::vector<std::string> paths;
  for (size_t at = 0; at + 28 <= index.size(); at += 28)
    paths.push_back(day_folder + std::string(reinterpret_cast<const char*>(&index[at + 12]), strnlen(reinterpret_cast<const char*>(&index[at + 12]), 16)));
  return paths;
}

bool begins_with_parameter_sets(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 &&
         (bytes[4] & 0x1f) == 7;
}

// Each video stream of a file decodes from its first frame on, a key frame
// with its parameter sets: every frame gives its picture, of its stream's
// size. A file left during a switch may lack the stream that had not moved
// yet.
void expect_decodes_from_first_frame(const std::vector<Frame>& frames, bool holds_both_streams = true) {
  for (int stream : {kStreamMain, kStreamSub}) {
    H264Decoder decoder;
    int pictures = 0, frames_of_stream = 0;
    for (const Frame& f : frames) {
      if (f.stream != stream) continue;
      if (frames_of_stream++ == 0) {
        EXPECT_EQ(f.type, kFrameKey) << "stream " << stream;
        EXPECT_TRUE(begins_with_parameter_sets(f.bytes)) << "stream " << stream;
      }
      for (const DecodedPicture& p : decoder.decode(f.bytes)) {
        ++pictures;
        EXPECT_EQ(p.width, stream == kStreamMain ? 352 : 320);
      }
    }
    if (holds_both_streams) {
      EXPECT_GT(frames_of_stream, 0) << "stream " << stream;
    }
    EXPECT_EQ(pictures, frames_of_stream) << "stream " << stream;
  }
}

// The frames of `stream` that were sent but not stored; stored frames must
// be sent ones, in their order.
size_t missing_of_stream(const std::vector<Frame>& sent, const std::vector<Frame>& stored, int stream) {
  size_t missing = 0, at = 0;
  std::vector<const Frame*> kept;
  for (const Frame& f : stored)
    if (f.stream == stream) kept.push_back(&f);
  for (const Frame& f : sent) {
    if (f.stream != stream) continue;
    if (at < kept.size() && *kept[at] == f)
      ++at;
    else
      ++missing;
  }
  EXPECT_EQ(at, kept.size()) << "stream " << stream << ": a stored frame was never sent, or out of order";
  return missing;
}

// 2024-01-01, UTC; hour 24 is the next day's midnight.
int64_t epoch_at(int hour, int minute, int second, int ms = 0) {
  return (int64_t(1704067200) + hour * 3600 + minute * 60 + second) * 1000 + ms;
}

uint32_t ms_of_day(int hour, int minute, int second) { return uint32_t((hour * 3600 + minute * 60 + second) * 1000); }

class RecorderSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    feed_.recorder = recorder_create(kChannel, first_root_.path().c_str(), &always);
    ASSERT_NE(feed_.recorder, nullptr);
  }
  void TearDown() override {
    if (feed_.recorder) recorder_set_key_frame_request(feed_.recorder->state, nullptr, nullptr);
    main_.reset();
    sub_.reset();
    close_recorder();
    platform::clear_test_clock();
  }

  // The channel's encoders, 352x288 at 15 pictures a second and 320x240 at
  // 10, a key frame every so many seconds; the recorder asks them for key
  // frames as a channel's recorder does.
  void start_encoders(int main_key_interval, int sub_key_interval) {
    StreamSettings main{1, 15, main_key_interval, 3}, sub{0, 10, sub_key_interval, 1};
    main_.reset(encoder_create_unpaced(kStreamMain, 0, &feed_.fanout, &main, to_feed));
    sub_.reset(encoder_create_unpaced(kStreamSub, 0, &feed_.fanout, &sub, to_feed));
    ASSERT_TRUE(main_ && sub_);
    runtime_.main_stream_encoder = main_.get();
    runtime_.sub_stream_encoder = sub_.get();
    recorder_set_key_frame_request(feed_.recorder->state, request_encoder_key_frame, &runtime_);
  }

  void close_recorder() {
    if (!feed_.recorder) return;
    feed_.recorder->destroy(feed_.recorder->state);
    std::free(feed_.recorder);
    feed_.recorder = nullptr;
  }

  // Runs the channel from `from` for `ms` on the test clock, in steps of a
  // thirtieth of a second: a main picture every second step (15 a second),
  // a sub picture and a sound block every third (10 a second). The sub
  // stream begins half a second after the main one, so that its key frames
  // fall between the main stream's.
  void run(int64_t from, int ms) {
    for (int64_t t = 0; t < ms; t += 1000 / 30) {
      platform::set_test_clock(from + t);
      if (step_ % 2 == 0) {
        std::vector<uint8_t> p = picture(352, 288, step_);
        main_->push_frame(main_->state, 352, 288, p.data(), int(p.size()));
        encoder_encode_newest(main_->state);
      }
      if (step_ % 3 == 0) {
        if (step_ >= 15) {
          std::vector<uint8_t> p = picture(320, 240, step_);
          sub_->push_frame(sub_->state, 320, 240, p.data(), int(p.size()));
          encoder_encode_newest(sub_->state);
        }
        std::vector<uint8_t> sound(400, uint8_t(step_));
        feed_.store(kStreamAudio, kFrameAudio, sound.data(), int(sound.size()), uint32_t((from + t) % 86400000));
      }
      ++step_;
    }
  }

  TempDir first_root_, second_root_;
  Feed feed_;
  EncoderPtr main_, sub_;
  ChannelRuntime runtime_{};
  int step_ = 0;
};

TEST_F(RecorderSwitch, EveryFrameLandsInOneFileAndEachFileDecodesFromItsFirstFrame) {
  start_encoders(1, 1);
  run(epoch_at(10, 0, 0), 3000);
  run(epoch_at(10, 29, 58, 500), 4500);  // 30 minutes pass
  ASSERT_EQ(feed_.recorder->set_root(feed_.recorder->state, second_root_.path().c_str()), 0);
  run(epoch_at(10, 30, 3), 3000);
  close_recorder();

  const std::string day = "/record/chl5/2024-01-01/";
  std::vector<std::string> files = recordings_in(first_root_.path() + day);
  ASSERT_EQ(files.size(), 2u) << "one rollover";
  ASSERT_EQ(recordings_in(second_root_.path() + day).size(), 1u) << "one file below the new root";
  files.push_back(recordings_in(second_root_.path() + day)[0]);

  std::map<int, std::vector<std::vector<uint8_t>>> sent, stored;
  for (const Frame& f : feed_.sent) sent[f.stream].push_back(f.bytes);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    std::vector<Frame> frames = frames_of(files[i]);
    ASSERT_FALSE(frames.empty());
    if (i > 0) {
      EXPECT_EQ(frames[0].type, kFrameKey) << "a new file begins with a key frame";
      EXPECT_TRUE(begins_with_parameter_sets(frames[0].bytes)) << "and its parameter sets";
    }
    expect_decodes_from_first_frame(frames);
    for (const Frame& f : frames) stored[f.stream].push_back(f.bytes);
  }
  // Nothing lost, nothing twice, each stream in its order.
  for (int stream : {kStreamMain, kStreamSub, kStreamAudio}) {
    SCOPED_TRACE(stream);
    EXPECT_GT(sent[stream].size(), 50u);
    EXPECT_TRUE(stored[stream] == sent[stream]) << stored[stream].size() << " of " << sent[stream].size();
  }
}

// Frame times are milliseconds of the day, so the day's file ends at
// midnight whatever the key frames do: the new day's file begins with the
// key frames the encoders are asked for then, for short and long key-frame
// intervals alike, and also while a 30-minute switch is under way (the sub
// stream moved to the next file, the main stream waits for its key frame).
struct MidnightCase {
  const char* name;
  int main_key_interval, sub_key_interval;
  bool switch_under_way;
};

class RecorderAcrossMidnight : public RecorderSwitch, public ::testing::WithParamInterface<MidnightCase> {};

TEST_P(RecorderAcrossMidnight, NewDaysFileDecodesFromItsFirstFrameAndHardlyAPictureIsLost) {
  const MidnightCase& c = GetParam();
  start_encoders(c.main_key_interval, c.sub_key_interval);
  if (c.switch_under_way) run(epoch_at(23, 29, 58, 500), 1000);
  run(epoch_at(23, 59, 57), 5000);
  close_recorder();

  const std::string channel = first_root_.path() + "/record/chl5/";
  std::vector<std::string> old_day = recordings_in(channel + "2024-01-01/");
  std::vector<std::string> new_day = recordings_in(channel + "2024-01-02/");
  ASSERT_EQ(old_day.size(), c.switch_under_way ? 2u : 1u);
  ASSERT_EQ(new_day.size(), 1u);
  if (c.switch_under_way) {
    std::vector<Frame> next = frames_of(old_day[1]);
    ASSERT_TRUE(std::none_of(next.begin(), next.end(), [](const Frame& f) { return f.stream == kStreamMain; }))
        << "the main stream had not moved to the next file by midnight";
  }
  std::vector<Frame> stored;
  for (const std::vector<std::string>* day : {&old_day, &new_day}) {
    for (const std::string& file : *day) {
      SCOPED_TRACE(file);
      std::vector<Frame> frames = frames_of(file);
      ASSERT_FALSE(frames.empty());
      expect_decodes_from_first_frame(frames, !c.switch_under_way || day == &new_day);
      stored.insert(stored.end(), frames.begin(), frames.end());
    }
  }
  std::vector<Frame> new_frames = frames_of(new_day[0]);
  for (const Frame& f : new_frames) {
    if (f.stream == kStreamAudio) continue;
    EXPECT_EQ(f.type, kFrameKey) << "the new day's file begins with a key frame";
    EXPECT_TRUE(begins_with_parameter_sets(f.bytes)) << "and its parameter sets";
    break;
  }
  for (int stream : {kStreamMain, kStreamSub})
    EXPECT_LE(missing_of_stream(feed_.sent, stored, stream), 2u) << "stream " << stream;
  EXPECT_EQ(missing_of_stream(feed_.sent, stored, kStreamAudio), 0u);
}

INSTANTIATE_TEST_SUITE_P(KeyFrameIntervals, RecorderAcrossMidnight,
                         ::testing::Values(MidnightCase{"KeyFrameEvery1s", 1, 1, false},
                                           MidnightCase{"KeyFrameEvery12s", 12, 12, false},
                                           MidnightCase{"DuringASwitch", 12, 1, true}),
                         [](const ::testing::TestParamInfo<MidnightCase>& info) { return info.param.name; });

// The day index of a day folder: each entry's start, duration and file.
struct IndexEntry {
  uint32_t start_ms, duration_ms;
  std::string path;
};

std::vector<IndexEntry> index_of(const std::string& day_folder) {
  std::vector<uint8_t> index = read_file(day_folder + "record.idx");
  std::vector<std::string> paths = recordings_in(day_folder);
  std::vector<IndexEntry> entries;
  for (size_t i = 0; i < paths.size(); ++i) entries.push_back({u32_at(index, 28 * i), u32_at(index, 28 * i + 4), paths[i]});
  return entries;
}

// The clock set back across midnight, or moved on to a later day at a later
// hour: each day's frames go into a file of their own day's folder, whose
// index entry covers just them, and each file decodes from its first frame
// with hardly a picture lost at each change of day.
struct ClockJumpCase {
  const char* name;
  int64_t first_from;
  int first_ms;
  int64_t then_from;
  int then_ms;
  size_t files_day1, files_day2;
  size_t changes_of_day;
};

class RecorderClockJump : public RecorderSwitch, public ::testing::WithParamInterface<ClockJumpCase> {};

TEST_P(RecorderClockJump, EachDaysFramesGoIntoTheirOwnDaysFile) {
  const ClockJumpCase& c = GetParam();
  start_encoders(12, 12);
  run(c.first_from, c.first_ms);
  run(c.then_from, c.then_ms);
  close_recorder();

  const std::string channel = first_root_.path() + "/record/chl5/";
  std::vector<IndexEntry> day1 = index_of(channel + "2024-01-01/"), day2 = index_of(channel + "2024-01-02/");
  EXPECT_EQ(day1.size(), c.files_day1);
  EXPECT_EQ(day2.size(), c.files_day2);
  std::vector<std::vector<Frame>> files;
  for (const std::vector<IndexEntry>* day : {&day1, &day2}) {
    for (const IndexEntry& entry : *day) {
      SCOPED_TRACE(entry.path);
      EXPECT_LE(entry.duration_ms, uint32_t(std::max(c.first_ms, c.then_ms)));
      std::vector<Frame> frames = frames_of(entry.path);
      ASSERT_FALSE(frames.empty());
      for (const Frame& f : frames) {
        EXPECT_GE(f.time_ms, entry.start_ms) << "a frame of another day or hour";
        EXPECT_LE(f.time_ms, entry.start_ms + entry.duration_ms) << "a frame of another day or hour";
      }
      expect_decodes_from_first_frame(frames);
      files.push_back(frames);
    }
  }
  // The files in the order they were written, as the clock went.
  auto sent_at = [&](const std::vector<Frame>& file) {
    return std::find(feed_.sent.begin(), feed_.sent.end(), file[0]) - feed_.sent.begin();
  };
  std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return sent_at(a) < sent_at(b); });
  std::vector<Frame> stored;
  for (const std::vector<Frame>& file : files) stored.insert(stored.end(), file.begin(), file.end());
  for (int stream : {kStreamMain, kStreamSub})
    EXPECT_LE(missing_of_stream(feed_.sent, stored, stream), 2 * c.changes_of_day) << "stream " << stream;
  EXPECT_EQ(missing_of_stream(feed_.sent, stored, kStreamAudio), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, RecorderClockJump,
    ::testing::Values(
        // Ten seconds into the new day the clock goes back to 23:59:10.
        ClockJumpCase{"SetBackAcrossMidnight", epoch_at(23, 59, 58), 12000, epoch_at(23, 59, 10), 4000, 2, 1, 2},
        ClockJumpCase{"OnToALaterDayAtALaterHour", epoch_at(10, 0, 0), 3000, epoch_at(24 + 11, 0, 0), 3000, 1, 1, 1}),
    [](const ::testing::TestParamInfo<ClockJumpCase>& info) { return info.param.name; });

// A recording begun by the schedule has both encoders give a key frame at
// once: with 12 s key frames, nothing of the period's first seconds is lost.
TEST_F(RecorderSwitch, ARecordingBegunByTheScheduleBeginsAtOnceWithKeyFrames) {
  RecordSchedule from_ten{};
  from_ten.mode = kScheduleByPeriods;
  std::fill(std::begin(from_ten.day_flags), std::end(from_ten.day_flags), 1);
  from_ten.periods[0] = {10 * 60, 10 * 60 + 5};
  feed_.recorder->set_schedule(feed_.recorder->state, &from_ten);
  start_encoders(12, 12);
  run(epoch_at(9, 59, 57), 6000);
  close_recorder();

  std::vector<std::string> files = recordings_in(first_root_.path() + "/record/chl5/2024-01-01/");
  ASSERT_EQ(files.size(), 1u);
  std::vector<Frame> stored = frames_of(files[0]);
  expect_decodes_from_first_frame(stored);
  std::vector<Frame> in_period;
  for (const Frame& f : feed_.sent)
    if (f.time_ms >= ms_of_day(10, 0, 0)) in_period.push_back(f);
  for (int stream : {kStreamMain, kStreamSub})
    EXPECT_LE(missing_of_stream(in_period, stored, stream), 2u) << "stream " << stream;
  EXPECT_EQ(missing_of_stream(in_period, stored, kStreamAudio), 0u);
}

// Everything a viewer of `stream` with sound gets from a playback by time
// of the day's morning, from the start or after a seek.
std::vector<Frame> played_by_time(const std::string& record_root, int stream, uint32_t seek_to = 0) {
  PlaybackTimeRequest window{2024, 1, 1, ms_of_day(9, 59, 0), ms_of_day(10, 31, 0)};
  PlaybackHandle* h = playback_open_time_below(record_root.c_str(), kChannel, &window, stream, 1);
  EXPECT_NE(h, nullptr);
  std::vector<Frame> played;
  if (!h) return played;
  if (seek_to) playback_seek(h, seek_to);
  std::vector<uint8_t> buffer(0x20000 - 6);
  for (;;) {
    int32_t type = 0;
    uint32_t time_ms = 0;
    int length = playback_read_frame(h, buffer.data(), uint32_t(buffer.size()), &type, &time_ms);
    if (type == kFrameEnd) break;
    played.push_back({type == kFrameAudio ? int(kStreamAudio) : stream, type,
                      std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), time_ms});
  }
  playback_close(h);
  return played;
}

// The frames of `stream` and the sound that were sent, from the first key
// frame of `stream` stamped at or after `from_ms` on.
std::vector<Frame> sent_from_key_frame(const std::vector<Frame>& sent, int stream, uint32_t from_ms) {
  std::vector<Frame> expected;
  for (const Frame& f : sent) {
    if (f.stream != stream && f.stream != kStreamAudio) continue;
    if (expected.empty() && !(f.stream == stream && f.type == kFrameKey && f.time_ms >= from_ms)) continue;
    expected.push_back(f);
  }
  return expected;
}

// Played in time order (frames stamped in the same millisecond may come in
// either order), every expected frame once.
void expect_played_in_time_order(std::vector<Frame> played, std::vector<Frame> expected) {
  size_t steps_back = 0;
  for (size_t i = 1; i < played.size(); ++i) steps_back += played[i].time_ms < played[i - 1].time_ms;
  EXPECT_EQ(steps_back, 0u) << "time stamps step back";
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played[0].type, kFrameKey);
  EXPECT_EQ(played.size(), expected.size());
  auto by_time = [](const Frame& a, const Frame& b) { return std::tie(a.time_ms, a.stream) < std::tie(b.time_ms, b.stream); };
  std::stable_sort(played.begin(), played.end(), by_time);
  std::stable_sort(expected.begin(), expected.end(), by_time);
  EXPECT_TRUE(played == expected) << "every picture and sound block once";
}

// A sub stream that moves to the new file at its key frame while the main
// stream and the sound stay in the old one until theirs: the two files
// overlap by up to the main stream's key-frame interval. A viewer of the
// sub stream with sound gets every frame of both once, in time order: the
// picture never stands still while the old file's sound plays out, and no
// time stamp steps back. So does a viewer of the main stream, and one that
// seeks into the overlap.
TEST_F(RecorderSwitch, PlaybackByTimeGoesThroughOverlappingFilesInTimeOrder) {
  start_encoders(3, 1);
  run(epoch_at(10, 0, 0), 2000);
  run(epoch_at(10, 29, 59), 5000);  // 30 minutes pass
  close_recorder();

  const std::string record_root = first_root_.path() + "/record";
  std::vector<std::string> files = recordings_in(record_root + "/chl5/2024-01-01/");
  ASSERT_EQ(files.size(), 2u);
  std::vector<Frame> old_frames = frames_of(files[0]), new_frames = frames_of(files[1]);
  ASSERT_FALSE(old_frames.empty() || new_frames.empty());
  ASSERT_EQ(new_frames[0].stream, kStreamSub) << "the sub stream moved first";
  const uint32_t overlap_begins = new_frames[0].time_ms, overlap_ends = old_frames.back().time_ms;
  ASSERT_LT(overlap_begins + 500, overlap_ends) << "the files overlap";

  for (int stream : {kStreamSub, kStreamMain}) {
    SCOPED_TRACE(stream);
    expect_played_in_time_order(played_by_time(record_root, stream), sent_from_key_frame(feed_.sent, stream, 0));
    const uint32_t seek_to = (overlap_begins + overlap_ends) / 2;
    SCOPED_TRACE("after a seek into the overlap");
    expect_played_in_time_order(played_by_time(record_root, stream, seek_to),
                                sent_from_key_frame(feed_.sent, stream, seek_to));
  }
}

}  // namespace

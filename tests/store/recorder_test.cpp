// The recorder against real files in a temporary folder, driven by the test
// clock. The files are read back by a small parser of the on-disk format
// written here from the format's description, not by the store's readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "store/playback.h"
#include "store/recorder.h"
#include "store/time_and_folders.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// ---- the test's own reader of the container -------------------------------

uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 |
         uint32_t(b.at(off + 3)) << 24;
}

struct ParsedFrame {
  uint32_t data_offset, length, time_ms;
  int stream, type;
  std::vector<uint8_t> bytes;
};

struct ParsedFile {
  uint32_t magic, reserved, version, capacity, index_offset, index_bytes, index_area, frame_count;
  std::vector<ParsedFrame> frames;  // as many as the header counts
};

ParsedFile parse_mda(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  ParsedFile f{};
  f.magic = u32_at(b, 0);
  f.reserved = u32_at(b, 4);
  f.version = u32_at(b, 8);
  f.capacity = u32_at(b, 12);
  f.index_offset = u32_at(b, 16);
  f.index_bytes = u32_at(b, 20);
  f.index_area = u32_at(b, 24);
  f.frame_count = u32_at(b, 28);
  for (uint32_t i = 0; i < f.frame_count; ++i) {
    size_t e = f.index_offset + 16 * size_t(i);
    ParsedFrame fr{u32_at(b, e), u32_at(b, e + 4), u32_at(b, e + 8), b.at(e + 12), b.at(e + 13),
                   {}};
    EXPECT_EQ(b.at(e + 14), 0);
    EXPECT_EQ(b.at(e + 15), 0);
    if (size_t(fr.data_offset) + fr.length > b.size()) {
      ADD_FAILURE() << "frame " << i << " lies past the end of " << path;
      break;
    }
    fr.bytes.assign(b.begin() + fr.data_offset, b.begin() + fr.data_offset + fr.length);
    f.frames.push_back(std::move(fr));
  }
  return f;
}

struct ParsedEntry {
  uint32_t start_ms, duration_ms, flags;
  std::string name;
  bool name_zero_filled;
};

std::vector<ParsedEntry> parse_idx(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  EXPECT_EQ(b.size() % 28, 0u) << path;
  std::vector<ParsedEntry> out;
  for (size_t off = 0; off + 28 <= b.size(); off += 28) {
    ParsedEntry e{u32_at(b, off), u32_at(b, off + 4), u32_at(b, off + 8), "", true};
    const char* name = reinterpret_cast<const char*>(&b[off + 12]);
    e.name.assign(name, strnlen(name, 16));
    for (size_t i = e.name.size(); i < 16; ++i) e.name_zero_filled &= b[off + 12 + i] == 0;
    out.push_back(e);
  }
  return out;
}

// ---- clock ----------------------------------------------------------------

constexpr uint32_t ms_of(int h, int m, int s, int ms = 0) {
  return uint32_t(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// 2024-01-01 was a Monday.
int64_t epoch_of(int year, int month, int day, uint32_t ms_of_day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return int64_t(timegm(&tm)) * 1000 + ms_of_day;
}

std::vector<uint8_t> frame_bytes(uint8_t tag, size_t length) {
  std::vector<uint8_t> b(length);
  for (size_t i = 0; i < length; ++i) b[i] = uint8_t(tag + i * 7);
  return b;
}

const RecordSchedule& recorder_schedule_always() {
  static RecordSchedule always = [] {
    RecordSchedule s{};
    s.mode = kScheduleAlways;
    return s;
  }();
  return always;
}

class RecorderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void SetUp() override {
    at(2024, 1, 1, ms_of(10, 0, 0));
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    recorder = recorder_create(3, dir.path().c_str(), &always);
    ASSERT_NE(recorder, nullptr);
  }
  void TearDown() override {
    destroy();
    platform::clear_test_clock();
  }
  void destroy() {
    if (!recorder) return;
    recorder->destroy(recorder->state);
    std::free(recorder);
    recorder = nullptr;
  }
  void at(int year, int month, int day, uint32_t ms) {
    platform::set_test_clock(epoch_of(year, month, day, ms));
  }
  void at(uint32_t ms) { at(2024, 1, 1, ms); }
  int write(int stream, int type, const std::vector<uint8_t>& bytes, uint32_t time_ms) {
    return recorder->write_frame(recorder->state, stream, type, bytes.data(), int(bytes.size()),
                                 time_ms);
  }
  // A frame stamped with the clock's ms of the day.
  int write_now(int stream, int type, const std::vector<uint8_t>& bytes) {
    return write(stream, type, bytes, platform::local_now().ms_of_day());
  }
  void set_mode(int32_t mode) {
    RecordSchedule s{};
    s.mode = mode;
    recorder->set_schedule(recorder->state, &s);
  }
  std::string day_folder(const char* date = "2024-01-01") const {
    return dir.path() + "/record/chl3/" + date + "/";
  }

  TempDir dir;
  Recorder* recorder = nullptr;
};

TEST(RecordSchedule, WeeklyRuleTable) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    int32_t mode;
    int day;            // of January 2024; the 1st is a Monday, the 7th a Sunday
    uint32_t minute;
    SchedulePeriod period;
    int flag_day;       // weekday whose flag is set, -1 none
    bool active;
  } cases[] = {
      {0, 1, 600, {480, 1080}, 1, false},
      {1, 1, 600, {0, 0}, -1, true},
      {3, 1, 600, {480, 1080}, 1, false},
      {2, 1, 479, {480, 1080}, 1, false},
      {2, 1, 480, {480, 1080}, 1, true},
      {2, 1, 1080, {480, 1080}, 1, true},
      {2, 1, 1081, {480, 1080}, 1, false},
      {2, 2, 600, {480, 1080}, 1, false},   // Tuesday, only Monday flagged
      {2, 1, 600, {600, 600}, 1, false},    // equal ends: empty
      {2, 1, 1300, {1200, 60}, 1, false},   // cannot run across midnight
      {2, 7, 600, {480, 1080}, 0, true},    // Sunday is index 0
  };
  for (const Case& c : cases) {
    RecordSchedule s{};
    s.mode = c.mode;
    if (c.flag_day >= 0) s.day_flags[c.flag_day] = 1;
    s.periods[2] = c.period;
    platform::set_test_clock(epoch_of(2024, 1, c.day, c.minute * 60000 + 30000));
    EXPECT_EQ(record_schedule_active(&s), c.active)
        << "mode " << c.mode << " day " << c.day << " minute " << c.minute;
  }
  platform::clear_test_clock();
}

TEST(TimeUtilities, ReadTheOneClock) {
  setenv("TZ", "UTC", 1);
  tzset();
  platform::set_test_clock(epoch_of(2024, 3, 9, ms_of(7, 5, 3, 250)));  // a Saturday
  char date[kDateTextSize], time[kHhmmssTextSize];
  today_text(date);
  now_hhmmss(time);
  uint8_t weekday = 9;
  uint32_t minute = 0, ms = 0;
  EXPECT_EQ(weekday_and_minute(&weekday, &minute), 0);
  EXPECT_EQ(day_milliseconds(&ms), 0);
  EXPECT_STREQ(date, "2024-03-09");
  EXPECT_STREQ(time, "070503");
  EXPECT_EQ(weekday, 6);
  EXPECT_EQ(minute, 7u * 60 + 5);
  EXPECT_EQ(ms, ms_of(7, 5, 3, 250));
  platform::clear_test_clock();
}

TEST(MakeDirs, CreatesFromTheSecondSlashOn) {
  TempDir dir;
  EXPECT_EQ(make_dirs((dir.path() + "/a/b/").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() + "/a/b"));
  EXPECT_EQ(make_dirs((dir.path() + "/c/d").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() + "/c"));
  EXPECT_FALSE(fs::exists(dir.path() + "/c/d"));
  EXPECT_EQ(make_dirs((dir.path() + "/a/b/").c_str()), 0) << "existing folders are accepted";
  EXPECT_EQ(make_dirs(nullptr), -1);
  EXPECT_EQ(make_dirs(""), -1);
  write_file(dir.path() + "/file", {1});
  EXPECT_EQ(make_dirs((dir.path() + "/file/x/").c_str()), -2);
}

TEST_F(RecorderTest, WritesTheContainerAndTheDayIndex) {
  auto key = frame_bytes(1, 1000), sub = frame_bytes(2, 300), audio = frame_bytes(3, 400);
  EXPECT_EQ(write(kStreamMain, kFrameKey, key, ms_of(9, 59, 59, 900)), 0);
  at(ms_of(10, 0, 0, 40));
  EXPECT_EQ(write(kStreamSub, kFrameOther, sub, ms_of(10, 0, 0, 10)), 0);
  at(ms_of(10, 0, 0, 70));
  EXPECT_EQ(write(kStreamAudio, kFrameAudio, audio, ms_of(10, 0, 0, 50)), 0);
  destroy();

  std::vector<ParsedEntry> idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].start_ms, ms_of(10, 0, 0));
  EXPECT_EQ(idx[0].duration_ms, 70u);
  EXPECT_EQ(idx[0].flags, 0u);
  EXPECT_EQ(idx[0].name, "100000.mda");
  EXPECT_TRUE(idx[0].name_zero_filled);

  ParsedFile f = parse_mda(day_folder() + "100000.mda");
  EXPECT_EQ(f.magic, 0x52464652u);
  EXPECT_EQ(f.reserved, 0u);
  EXPECT_EQ(f.version, 2u);
  EXPECT_EQ(f.capacity, 162000u);
  EXPECT_EQ(f.index_offset, 32u);
  EXPECT_EQ(f.index_bytes, 48u);
  EXPECT_EQ(f.index_area, 2592000u);
  ASSERT_EQ(f.frame_count, 3u);
  EXPECT_EQ(f.frames[0].data_offset, 32u + 2592000u);
  EXPECT_EQ(f.frames[1].data_offset, 32u + 2592000u + 1000u);
  EXPECT_EQ(f.frames[2].data_offset, 32u + 2592000u + 1300u);
  EXPECT_EQ(f.frames[0].bytes, key);
  EXPECT_EQ(f.frames[1].bytes, sub);
  EXPECT_EQ(f.frames[2].bytes, audio);
  EXPECT_EQ(f.frames[0].time_ms, ms_of(9, 59, 59, 900)) << "the frame's own stamp is kept";
  EXPECT_EQ((std::vector<int>{f.frames[0].stream, f.frames[1].stream, f.frames[2].stream}),
            (std::vector<int>{0, 1, 2}));
  EXPECT_EQ((std::vector<int>{f.frames[0].type, f.frames[1].type, f.frames[2].type}),
            (std::vector<int>{3, 1, 10}));
  EXPECT_EQ(fs::file_size(day_folder() + "100000.mda"), 32u + 2592000u + 1700u);
}

TEST_F(RecorderTest, DiskCatchesUpEveryNinetyFrames) {
  auto bytes = frame_bytes(5, 64);
  std::string mda = day_folder() + "100000.mda", idx = day_folder() + "record.idx";
  // 10 ms apart: the ninety frames take less than the second that would
  // bring them to disk as well.
  for (int i = 0; i < 89; ++i) {
    at(ms_of(10, 0, 0) + uint32_t(i) * 10);
    write_now(kStreamMain, kFrameOther, bytes);
  }
  std::vector<uint8_t> header = read_file(mda);
  EXPECT_EQ(u32_at(header, 28), 0u);
  EXPECT_EQ(u32_at(header, 20), 0u);
  EXPECT_EQ(parse_idx(idx).at(0).duration_ms, 0u);

  at(ms_of(10, 0, 0) + 89 * 10);
  write_now(kStreamMain, kFrameOther, bytes);
  ParsedFile f = parse_mda(mda);
  EXPECT_EQ(f.frame_count, 90u);
  EXPECT_EQ(f.index_bytes, 1440u);
  ASSERT_EQ(f.frames.size(), 90u);
  EXPECT_EQ(f.frames[89].bytes, bytes) << "the synchronised frames are all readable";
  EXPECT_EQ(parse_idx(idx).at(0).duration_ms, 89u * 10);
}

TEST_F(RecorderTest, DiskCatchesUpEverySecondWhenFramesAreFew) {
  auto bytes = frame_bytes(8, 32);
  std::string mda = day_folder() + "100000.mda", idx = day_folder() + "record.idx";
  struct Step {
    uint32_t at_ms;
    uint32_t frames_on_disk;
  } steps[] = {{0, 0}, {400, 0}, {999, 0}, {1000, 4}, {1500, 4}, {2100, 6}};
  for (const Step& s : steps) {
    at(ms_of(10, 0, 0) + s.at_ms);
    write_now(kStreamSub, kFrameOther, bytes);
    ParsedFile f = parse_mda(mda);
    EXPECT_EQ(f.frame_count, s.frames_on_disk) << "after the frame at " << s.at_ms << " ms";
    EXPECT_EQ(f.frames.size(), s.frames_on_disk);
  }
  EXPECT_EQ(parse_idx(idx).at(0).duration_ms, 2100u);
}

TEST_F(RecorderTest, StoresByScheduleAndClosesWhenItEnds) {
  RecordSchedule monday{};
  monday.mode = kScheduleByPeriods;
  monday.day_flags[1] = 1;
  monday.periods[0] = {480, 1080};
  recorder->set_schedule(recorder->state, &monday);
  RecordSchedule copy{};
  recorder->get_schedule(recorder->state, &copy);
  EXPECT_EQ(std::memcmp(&copy, &monday, sizeof(copy)), 0);

  auto bytes = frame_bytes(9, 10);
  at(ms_of(7, 59, 59, 999));
  write_now(kStreamMain, kFrameKey, bytes);
  EXPECT_FALSE(fs::exists(day_folder())) << "nothing before 08:00";
  for (uint32_t t : {ms_of(8, 0, 0), ms_of(12, 0, 0), ms_of(18, 0, 59, 999)}) {
    at(t);
    write_now(kStreamMain, kFrameKey, bytes);
  }
  at(ms_of(18, 1, 0));
  write_now(kStreamMain, kFrameKey, bytes);  // closes the open file, not stored

  // 08:00 begins a file; 12:00, a key frame past its 30 minutes, begins the
  // next, and so does 18:00:59; the 18:01 frame closes it.
  std::vector<ParsedEntry> idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(idx.size(), 3u);
  EXPECT_EQ(idx[0].name, "080000.mda");
  EXPECT_EQ(idx[1].name, "120000.mda");
  EXPECT_EQ(idx[2].name, "180059.mda");
  for (const ParsedEntry& e : idx) {
    EXPECT_EQ(e.duration_ms, 0u) << e.name;
    EXPECT_EQ(parse_mda(day_folder() + e.name).frame_count, 1u) << e.name;
  }

  at(2024, 1, 2, ms_of(12, 0, 0));  // Tuesday
  write_now(kStreamMain, kFrameKey, bytes);
  EXPECT_FALSE(fs::exists(day_folder("2024-01-02")));
}

// The lines that say what the channel does ("channel 3: ..."), without
// the recorder's diagnostics.
std::string channel_lines(const std::string& out) {
  std::string lines;
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = std::min(out.find('\n', at), out.size());
    if (out.compare(at, 11, "channel 3: ") == 0) lines += out.substr(at, end - at) + "\n";
  }
  return lines;
}

// The terminal says when the schedule starts and ends a recording: one line
// each, at the first frame past the boundary, and nothing in between.
TEST_F(RecorderTest, TheScheduleSaysWhenItStartsAndEndsARecording) {
  destroy();
  RecordSchedule evenings{};
  evenings.mode = kScheduleByPeriods;
  evenings.day_flags[1] = 1;  // Monday
  evenings.periods[2] = {18 * 60 + 45, 20 * 60};
  at(ms_of(18, 44, 0));  // 2024-01-01 is a Monday
  recorder = recorder_create(3, dir.path().c_str(), &evenings);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recording_state_text(&evenings, platform::local_now(), "chl3"),
            "not recording: by schedule, next from 18:45 Monday");
  auto bytes = frame_bytes(9, 10);
  testing::internal::CaptureStdout();
  for (uint32_t t : {ms_of(18, 44, 59, 999), ms_of(18, 45, 0), ms_of(19, 0, 0), ms_of(20, 0, 59, 999),
                     ms_of(20, 1, 0), ms_of(21, 0, 0)}) {
    at(t);
    write_now(kStreamMain, kFrameKey, bytes);
  }
  const std::string folder = dir.path() + "/record/chl3";
  EXPECT_EQ(channel_lines(testing::internal::GetCapturedStdout()), "channel 3: recording to " + folder + " by schedule, until 20:00 Monday\n"
                 "channel 3: not recording: by schedule, next from 18:45 Monday\n");
  EXPECT_TRUE(fs::exists(day_folder() + "184500.mda"));

  // Turned off in the settings while it records: said at the next frame.
  at(2024, 1, 8, ms_of(19, 0, 0));
  testing::internal::CaptureStdout();
  write_now(kStreamMain, kFrameKey, bytes);
  set_mode(kScheduleNever);
  write_now(kStreamMain, kFrameKey, bytes);
  EXPECT_EQ(channel_lines(testing::internal::GetCapturedStdout()),
            "channel 3: recording to " + folder + " by schedule, until 20:00 Monday\n"
            "channel 3: recording off (" + reinterpret_cast<const char*>(u8"录像设置 关闭") + ")\n");
}

// After 30 minutes the next file begins at the first key frame, so that it
// can be played from its start; the frames until then stay in the old one.
TEST_F(RecorderTest, RollsOverAtTheFirstKeyFrameAfterThirtyMinutes) {
  auto bytes = frame_bytes(4, 20);
  for (uint32_t minute = 0; minute <= 30; ++minute) {
    at(ms_of(10, 0, 0) + minute * 60000);
    write_now(kStreamMain, kFrameOther, bytes);
  }
  at(ms_of(10, 30, 20));
  write_now(kStreamMain, kFrameOther, bytes);
  at(ms_of(10, 31, 0));
  write_now(kStreamMain, kFrameKey, bytes);
  std::vector<ParsedEntry> idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(idx.size(), 2u);
  EXPECT_EQ(idx[0].name, "100000.mda");
  EXPECT_EQ(idx[0].duration_ms, ms_of(0, 30, 20));
  EXPECT_EQ(idx[1].name, "103100.mda") << "the next file is named by its first frame";
  EXPECT_EQ(idx[1].start_ms, ms_of(10, 31, 0));
  EXPECT_EQ(parse_mda(day_folder() + "100000.mda").frame_count, 32u);
}

// The encoders' key-frame requests, as the recorder makes them.
int note_key_frame_request(void* requests, int stream) {
  static_cast<std::vector<int>*>(requests)->push_back(stream);
  return 0;
}

TEST_F(RecorderTest, MidnightEndsTheFileAndTheNewDaysFileBeginsAtOnceFromTheKeyFramesAskedFor) {
  std::vector<int> requests;
  recorder_set_key_frame_request(recorder->state, note_key_frame_request, &requests);
  auto bytes = frame_bytes(6, 30), key = frame_bytes(7, 30), sound = frame_bytes(8, 30);
  at(ms_of(23, 50, 0));
  write_now(kStreamMain, kFrameKey, bytes);
  at(ms_of(23, 59, 59, 960));
  write_now(kStreamMain, kFrameOther, bytes);
  EXPECT_TRUE(requests.empty());
  at(2024, 1, 2, 40);
  // Closes the old file and begins the new day's; the picture refers to the
  // old day's pictures and is not stored, the sound is.
  write_now(kStreamMain, kFrameOther, bytes);
  EXPECT_EQ(requests, (std::vector<int>{kStreamMain, kStreamSub})) << "both encoders are asked for a key frame";
  write_now(kStreamAudio, kFrameAudio, sound);
  at(2024, 1, 2, 80);
  write_now(kStreamSub, kFrameOther, bytes);
  write_now(kStreamMain, kFrameKey, key);
  at(2024, 1, 2, 120);
  write_now(kStreamMain, kFrameOther, bytes);

  std::vector<ParsedEntry> old_idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(old_idx.size(), 1u);
  EXPECT_EQ(old_idx[0].duration_ms, ms_of(0, 9, 59, 960));
  EXPECT_EQ(parse_mda(day_folder() + "235000.mda").frame_count, 2u);

  recorder_set_key_frame_request(recorder->state, nullptr, nullptr);
  destroy();
  EXPECT_EQ(requests.size(), 2u) << "asked once, at the change of day";
  std::vector<ParsedEntry> new_idx = parse_idx(day_folder("2024-01-02") + "record.idx");
  ASSERT_EQ(new_idx.size(), 1u);
  EXPECT_EQ(new_idx[0].name, "000000.mda");
  EXPECT_EQ(new_idx[0].start_ms, 40u);
  ParsedFile f = parse_mda(day_folder("2024-01-02") + "000000.mda");
  ASSERT_EQ(f.frame_count, 3u);
  EXPECT_EQ(f.frames[0].bytes, sound);
  EXPECT_EQ(f.frames[1].bytes, key);
  EXPECT_EQ(f.frames[1].time_ms, 80u);
  EXPECT_EQ(f.frames[2].time_ms, 120u);
}

// A file that opens while a video stream's chain is broken asks that
// stream's encoder for a key frame, once for the file; a file that opens
// with whole chains asks for nothing.
TEST_F(RecorderTest, AFileOpenedWithABrokenChainAsksForTheMissingKeyFramesOnce) {
  std::vector<int> requests;
  recorder_set_key_frame_request(recorder->state, note_key_frame_request, &requests);
  auto bytes = frame_bytes(6, 30), sound = frame_bytes(8, 30);
  auto pause_schedule = [&] {
    set_mode(kScheduleNever);
    write_now(kStreamMain, kFrameOther, bytes);
    set_mode(kScheduleAlways);
  };
  using Requests = std::vector<int>;
  at(ms_of(10, 0, 0));
  write_now(kStreamMain, kFrameKey, bytes);
  write_now(kStreamSub, kFrameKey, bytes);
  EXPECT_EQ(requests, Requests{}) << "the first file's chains are whole";

  pause_schedule();
  at(ms_of(10, 0, 5));
  for (int i = 0; i < 3; ++i) {
    write_now(kStreamAudio, kFrameAudio, sound);
    write_now(kStreamMain, kFrameOther, bytes);
    write_now(kStreamSub, kFrameOther, bytes);
  }
  EXPECT_EQ(requests, (Requests{kStreamMain, kStreamSub})) << "the schedule's start: once for the file";
  write_now(kStreamSub, kFrameKey, bytes);

  pause_schedule();
  at(ms_of(10, 0, 10));
  write_now(kStreamMain, kFrameKey, bytes);
  write_now(kStreamSub, kFrameOther, bytes);
  EXPECT_EQ(requests, (Requests{kStreamMain, kStreamSub, kStreamSub}))
      << "a file opened by a key frame asks only for the other stream's";
  write_now(kStreamSub, kFrameKey, bytes);

  // The 30-minute switch opens the next file at a key frame with whole chains.
  at(ms_of(10, 30, 11));
  write_now(kStreamMain, kFrameKey, bytes);
  write_now(kStreamSub, kFrameKey, bytes);
  EXPECT_EQ(requests.size(), 3u) << "nothing to ask for at a switch";
  recorder_set_key_frame_request(recorder->state, nullptr, nullptr);
  destroy();
  EXPECT_EQ(parse_idx(day_folder() + "record.idx").size(), 4u);
}

TEST_F(RecorderTest, AFileBegunInTheSameSecondReplacesThePreviousOne) {
  at(ms_of(10, 0, 0, 100));
  write_now(kStreamMain, kFrameKey, frame_bytes(1, 50));
  set_mode(kScheduleNever);
  write_now(kStreamMain, kFrameKey, frame_bytes(1, 50));  // closes
  set_mode(kScheduleAlways);
  at(ms_of(10, 0, 0, 600));
  auto second = frame_bytes(2, 70);
  write_now(kStreamSub, kFrameKey, second);
  destroy();

  std::vector<ParsedEntry> idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].start_ms, ms_of(10, 0, 0, 600));
  ParsedFile f = parse_mda(day_folder() + "100000.mda");
  ASSERT_EQ(f.frame_count, 1u);
  EXPECT_EQ(f.frames[0].bytes, second);
}

TEST_F(RecorderTest, AClockSetBackNeverOverwritesAnEarlierRecording) {
  auto first = frame_bytes(1, 40), second = frame_bytes(2, 40), third = frame_bytes(3, 40);
  at(ms_of(9, 59, 58));
  write_now(kStreamMain, kFrameKey, first);
  at(ms_of(10, 0, 10));
  write_now(kStreamMain, kFrameOther, first);
  set_mode(kScheduleNever);
  write_now(kStreamMain, kFrameOther, first);
  set_mode(kScheduleAlways);
  at(ms_of(10, 0, 20));
  write_now(kStreamMain, kFrameKey, second);

  // The clock is set back while 100020.mda is open: that frame ends the
  // file and begins one whose natural name belongs to the first recording.
  at(ms_of(9, 59, 58, 500));
  write_now(kStreamMain, kFrameKey, third);
  at(ms_of(9, 59, 58, 600));
  write_now(kStreamMain, kFrameKey, third);
  destroy();

  std::vector<ParsedEntry> idx = parse_idx(day_folder() + "record.idx");
  ASSERT_EQ(idx.size(), 3u);
  EXPECT_EQ(idx[0].name, "095958.mda");
  EXPECT_EQ(idx[1].name, "100020.mda");
  EXPECT_EQ(idx[2].name, "095959.mda");
  EXPECT_EQ(idx[2].start_ms, ms_of(9, 59, 58, 500)) << "only the name moves on";
  ParsedFile kept = parse_mda(day_folder() + "095958.mda");
  ASSERT_EQ(kept.frame_count, 2u);
  EXPECT_EQ(kept.frames[0].bytes, first);
  EXPECT_EQ(parse_mda(day_folder() + "100020.mda").frame_count, 1u);
  ParsedFile moved = parse_mda(day_folder() + "095959.mda");
  ASSERT_EQ(moved.frame_count, 2u);
  EXPECT_EQ(moved.frames[0].bytes, third);
}

TEST_F(RecorderTest, AFullFileIsClosedAndNoFrameIsLost) {
  struct Case {
    const char* what;
    uint32_t max_frames;
    uint64_t max_data_end;
    std::vector<uint32_t> expected_counts;
  } cases[] = {
      {"frame index full", 4, kFrameDataEnd, {4, 4, 2}},
      {"32-bit data area full", kFrameIndexCapacity, kFrameDataOffset + 1000, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    TempDir root;
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    Recorder* r = recorder_create(5, root.path().c_str(), &always);
    r->state->writer.max_frames = c.max_frames;
    r->state->writer.max_data_end = c.max_data_end;
    at(ms_of(12, 0, 0));
    for (uint8_t i = 0; i < 10; ++i) {
      auto bytes = frame_bytes(i, 400);
      r->write_frame(r->state, kStreamMain, kFrameOther, bytes.data(), 400, i);
    }
    r->destroy(r->state);
    std::free(r);

    std::string folder = root.path() + "/record/chl5/2024-01-01/";
    std::vector<ParsedEntry> idx = parse_idx(folder + "record.idx");
    ASSERT_EQ(idx.size(), c.expected_counts.size()) << c.what;
    uint32_t next_time = 0;
    for (size_t n = 0; n < idx.size(); ++n) {
      std::string name = "12000" + std::to_string(n) + ".mda";
      EXPECT_EQ(idx[n].name, name) << c.what << ": a full file is never replaced";
      ParsedFile f = parse_mda(folder + idx[n].name);
      EXPECT_EQ(f.frame_count, c.expected_counts[n]) << c.what;
      for (const ParsedFrame& fr : f.frames) {
        EXPECT_EQ(fr.time_ms, next_time) << c.what;
        EXPECT_EQ(fr.bytes, frame_bytes(uint8_t(next_time), 400)) << c.what;
        EXPECT_LE(uint64_t(fr.data_offset) + fr.length, c.max_data_end) << c.what;
        ++next_time;
      }
    }
    EXPECT_EQ(next_time, 10u) << c.what;
  }
}

TEST_F(RecorderTest, OffsetsStayWithinThirtyTwoBits) {
  write_now(kStreamMain, kFrameKey, frame_bytes(1, 16));
  // Pretend the file already holds almost 4 GiB (the file stays sparse).
  OpenRecordFile& open_file = recorder->state->writer.current;
  open_file.next_data_offset = 0xFFFFFF00u;
  std::fflush(open_file.data_file);
  std::fseek(open_file.data_file, long(open_file.next_data_offset), SEEK_SET);
  write_now(kStreamMain, kFrameOther, frame_bytes(2, 0xFF));  // ends at 0xFFFFFFFF
  at(ms_of(10, 0, 1));
  write_now(kStreamMain, kFrameOther, frame_bytes(3, 1));     // would pass it
  destroy();

  std::string first = day_folder() + "100000.mda";
  EXPECT_EQ(fs::file_size(first), 0xFFFFFFFFull);
  std::vector<uint8_t> head(32 + 2 * 16);
  FILE* f = std::fopen(first.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
  std::fclose(f);
  EXPECT_EQ(u32_at(head, 28), 2u);
  EXPECT_EQ(u32_at(head, 32 + 16), 0xFFFFFF00u);
  EXPECT_EQ(u32_at(head, 32 + 16 + 4), 0xFFu);
  ParsedFile next = parse_mda(day_folder() + "100001.mda");
  ASSERT_EQ(next.frame_count, 1u);
  EXPECT_EQ(next.frames[0].bytes, frame_bytes(3, 1));
  fs::remove(first);
}

TEST_F(RecorderTest, ThreeWritersInterleaveWholeFrames) {
  constexpr int kFramesPerThread = 300;
  std::vector<std::thread> writers;
  for (int stream = 0; stream < 3; ++stream) {
    writers.emplace_back([this, stream] {
      for (int i = 0; i < kFramesPerThread; ++i) {
        std::vector<uint8_t> bytes(50 + stream * 100 + i % 7, uint8_t(stream * 80 + i % 80));
        write(stream, stream == 2 ? kFrameAudio : kFrameOther, bytes, uint32_t(i));
      }
    });
  }
  for (std::thread& t : writers) t.join();
  destroy();

  ParsedFile f = parse_mda(day_folder() + "100000.mda");
  ASSERT_EQ(f.frame_count, 3u * kFramesPerThread);
  int next[3] = {0, 0, 0};
  uint32_t expected_offset = kFrameDataOffset;
  for (const ParsedFrame& fr : f.frames) {
    ASSERT_LT(fr.stream, 3);
    int i = next[fr.stream]++;
    EXPECT_EQ(fr.time_ms, uint32_t(i)) << "each stream's frames stay in order";
    EXPECT_EQ(fr.data_offset, expected_offset);
    expected_offset += fr.length;
    EXPECT_EQ(fr.bytes, std::vector<uint8_t>(50 + fr.stream * 100 + i % 7,
                                             uint8_t(fr.stream * 80 + i % 80)));
  }
}

TEST_F(RecorderTest, OpenFilesCannotBeDeletedAndANewRootTakesTheNextFile) {
  write_now(kStreamMain, kFrameKey, frame_bytes(1, 10));
  EXPECT_FALSE(DeleteFileA((day_folder() + "100000.mda").c_str()));
  EXPECT_FALSE(DeleteFileA((day_folder() + "record.idx").c_str()));

  TempDir other;
  EXPECT_EQ(recorder->set_root(recorder->state, other.path().c_str()), 0);
  EXPECT_FALSE(DeleteFileA((day_folder() + "100000.mda").c_str())) << "open until the next key frame";
  at(ms_of(10, 0, 5));
  write_now(kStreamMain, kFrameKey, frame_bytes(2, 10));
  EXPECT_TRUE(fs::exists(other.path() + "/record/chl3/2024-01-01/100005.mda"));
  EXPECT_TRUE(DeleteFileA((day_folder() + "100000.mda").c_str())) << "closed when the new file began";

  std::string too_long(600, 'x');
  EXPECT_EQ(recorder->set_root(recorder->state, too_long.c_str()), -1);
  EXPECT_EQ(recorder_create(3, too_long.c_str(), &recorder->state->schedule), nullptr);
}

// A new root is taken at the next key frame; each video stream moves to
// the new file at its own key frame (the sound with the main pictures), and
// its frames until then go on into the old file.
TEST_F(RecorderTest, DuringASwitchEachStreamMovesAtItsOwnKeyFrame) {
  auto frame = [](uint8_t tag) { return frame_bytes(tag, 40); };
  struct Sent {
    uint32_t at;
    int stream, type;
    uint8_t tag;
    bool in_new_file;
  } sent[] = {
      {ms_of(10, 0, 1), kStreamMain, kFrameOther, 4, false}, {ms_of(10, 0, 1), kStreamSub, kFrameOther, 5, false},
      {ms_of(10, 0, 1), kStreamAudio, kFrameAudio, 6, false}, {ms_of(10, 0, 2), kStreamSub, kFrameKey, 7, true},
      {ms_of(10, 0, 2), kStreamMain, kFrameOther, 8, false},  {ms_of(10, 0, 2), kStreamAudio, kFrameAudio, 9, false},
      {ms_of(10, 0, 2), kStreamSub, kFrameOther, 10, true},   {ms_of(10, 0, 3), kStreamMain, kFrameKey, 11, true},
      {ms_of(10, 0, 3), kStreamAudio, kFrameAudio, 12, true}, {ms_of(10, 0, 3), kStreamMain, kFrameOther, 13, true},
  };
  std::vector<std::vector<uint8_t>> old_file = {frame(1), frame(2), frame(3)}, new_file;
  write_now(kStreamMain, kFrameKey, frame(1));
  write_now(kStreamSub, kFrameKey, frame(2));
  write_now(kStreamAudio, kFrameAudio, frame(3));
  TempDir other;
  ASSERT_EQ(recorder->set_root(recorder->state, other.path().c_str()), 0);
  for (const Sent& s : sent) {
    at(s.at);
    write_now(s.stream, s.type, frame(s.tag));
    (s.in_new_file ? new_file : old_file).push_back(frame(s.tag));
  }
  destroy();
  auto stored = [](const std::string& path) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const ParsedFrame& fr : parse_mda(path).frames) bytes.push_back(fr.bytes);
    return bytes;
  };
  EXPECT_EQ(stored(day_folder() + "100000.mda"), old_file);
  EXPECT_EQ(stored(other.path() + "/record/chl3/2024-01-01/100002.mda"), new_file);
  EXPECT_EQ(parse_idx(day_folder() + "record.idx").size(), 1u);
}

// A stream without key frames does not hold the old file open for ever: the
// switch is made without one after a while.
TEST_F(RecorderTest, WithoutAKeyFrameTheSwitchIsMadeAfterAWhile) {
  auto bytes = frame_bytes(6, 30);
  write_now(kStreamMain, kFrameKey, bytes);
  TempDir other;
  ASSERT_EQ(recorder->set_root(recorder->state, other.path().c_str()), 0);
  at(ms_of(10, 0, 10));
  write_now(kStreamMain, kFrameOther, bytes);
  at(ms_of(10, 0, 10) + uint32_t(kKeyFrameWaitMs) - 1);
  write_now(kStreamMain, kFrameOther, bytes);
  const std::string new_day = other.path() + "/record/chl3/2024-01-01/";
  EXPECT_FALSE(fs::exists(new_day)) << "still waiting for a key frame";
  at(ms_of(10, 0, 10) + uint32_t(kKeyFrameWaitMs));
  write_now(kStreamMain, kFrameOther, bytes);
  destroy();
  EXPECT_EQ(parse_mda(day_folder() + "100000.mda").frame_count, 3u);
  EXPECT_EQ(parse_mda(new_day + "100040.mda").frame_count, 1u);
}

// ---- write failures -------------------------------------------------------

// Mounts a small tmpfs in a mount namespace of the test's own, so nothing
// outside the process ever sees it. Needs the right to mount.
class SmallDisk {
 public:
  SmallDisk(const std::string& at, const char* size) : at_(at) {
    std::string options = std::string("size=") + size;
    mounted_ = unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tarnwick-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Writes until the disk is full, to its last page; the bytes written.
uint64_t fill_disk(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::vector<char> block(64 * 1024, 'x');
  uint64_t written = 0;
  for (size_t size : {block.size(), size_t(4096), size_t(512)})
    while (std::fwrite(block.data(), 1, size, out) == size) written += size;
  std::fclose(out);
  return written;
}


// Frame i of a failure test: its own bytes, stamped i.
std::vector<uint8_t> numbered_frame(uint32_t i, size_t length) {
  return frame_bytes(uint8_t(i * 13 + i / 256), length);
}

// Every frame that the day's index and the files' headers count, in order,
// read by the test's own parser; each must be one of the frames sent, byte
// for byte, and none may come twice.
std::vector<uint32_t> counted_frames(const std::string& folder, size_t length,
                                     std::vector<std::string>* files = nullptr) {
  std::vector<uint32_t> numbers;
  for (const ParsedEntry& e : parse_idx(folder + "record.idx")) {
    if (!fs::exists(folder + e.name)) continue;
    if (files) files->push_back(e.name);
    for (const ParsedFrame& fr : parse_mda(folder + e.name).frames) {
      EXPECT_EQ(fr.bytes, numbered_frame(fr.time_ms, length)) << e.name << " frame " << fr.time_ms;
      if (!numbers.empty()) {
        EXPECT_GT(fr.time_ms, numbers.back()) << e.name;
      }
      numbers.push_back(fr.time_ms);
    }
  }
  return numbers;
}

// What the store's own playback hands a viewer for the whole day: never an
// empty frame, and only frames that were sent.
void expect_playback_delivers_only_sent_frames(const std::string& record_root, size_t length,
                                               size_t expected) {
  PlaybackTimeRequest q{2024, 1, 1, ms_of(9, 0, 0), ms_of(11, 0, 0)};
  PlaybackHandle* h = playback_open_time_below(record_root.c_str(), 3, &q, 0, 1);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> buffer(1 << 16);
  size_t delivered = 0;
  for (;;) {
    int32_t type = 0;
    uint32_t time = 0;
    int n = playback_read_frame(h, buffer.data(), uint32_t(buffer.size()), &type, &time);
    if (type == kFrameEnd) break;
    ASSERT_GT(n, 0) << "an empty frame of type " << type;
    ASSERT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), numbered_frame(time, length));
    ++delivered;
  }
  playback_close(h);
  EXPECT_EQ(delivered, expected);
}

// A file-size limit makes every write past it fail as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~FileSizeLimit() { lift(); }
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool lifted_ = false;
};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// No recording in the folder is empty, and its day index names every one.
void expect_every_recording_listed_and_not_empty(const std::string& folder) {
  std::set<std::string> named;
  for (const ParsedEntry& e : parse_idx(folder + "record.idx")) named.insert(e.name);
  for (const auto& file : fs::directory_iterator(folder)) {
    if (file.path().extension() != ".mda") continue;
    const std::string name = file.path().filename().string();
    EXPECT_TRUE(named.count(name)) << name << " is missing from the day index";
    EXPECT_GT(parse_mda(file.path().string()).frame_count, 0u) << name << " holds no frame";
  }
}

// After a crash the day index may have lost its last entry, torn in the
// middle of its write, or the whole entry of a recording. The next start
// writes each such entry again whole from its recording's header, before
// anything is appended, the same bytes the recorder wrote (its clock
// began each file on a whole second here, so even a tear within the start
// loses nothing); and removes a recording that holds no frame. The
// recordings are then played back frame by frame as they were sent.
TEST_F(RecorderTest, TornOrMissingIndexEntriesAreWrittenAgainFromTheirRecordings) {
  constexpr size_t kLength = 300;
  auto record_file = [&](uint32_t start_ms, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      const uint32_t t = start_ms + i * 100;
      at(t);
      write(kStreamMain, kFrameKey, numbered_frame(t, kLength), t);
    }
    destroy();
  };
  record_file(ms_of(10, 0, 0), 21);
  recorder = recorder_create(3, dir.path().c_str(), &recorder_schedule_always());
  record_file(ms_of(10, 5, 0), 35);
  const std::string idx = day_folder() + "record.idx";
  const std::vector<uint8_t> original = read_file(idx);
  ASSERT_EQ(original.size(), 56u);
  const std::vector<uint8_t> first_recording = read_file(day_folder() + "100000.mda");

  struct Case {
    const char* what;
    size_t kept;     // bytes of the index left
    int next_day;    // the next start is on the day after
  } cases[] = {
      {"second entry gone", 28, 0},   {"torn after 3 bytes", 31, 0},  {"torn after 4 bytes", 32, 0},
      {"torn after 11 bytes", 39, 0}, {"torn after 27 bytes", 55, 0}, {"both entries gone", 0, 0},
      {"torn, next start a day later", 39, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(idx, std::vector<uint8_t>(original.begin(), original.begin() + c.kept));
    // A recording begun just before the crash, before its first sync.
    std::vector<uint8_t> empty(first_recording.begin(), first_recording.begin() + 32);
    std::memset(&empty[20], 0, 12);  // no frames counted
    write_file(day_folder() + "100400.mda", empty);

    recorder = recorder_create(3, dir.path().c_str(), &recorder_schedule_always());
    const uint32_t next = ms_of(10, 20, 0);
    at(2024, 1, 1 + c.next_day, next);
    write(kStreamMain, kFrameKey, numbered_frame(next, kLength), next);
    destroy();

    const std::vector<uint8_t> after = read_file(idx);
    ASSERT_EQ(after.size(), c.next_day ? 56u : 84u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin())) << "not byte for byte";
    EXPECT_FALSE(fs::exists(day_folder() + "100400.mda")) << "an empty recording was left";
    expect_every_recording_listed_and_not_empty(day_folder());
    expect_playback_delivers_only_sent_frames(dir.path() + "/record", kLength,
                                              c.next_day ? 56u : 57u);
    fs::remove(day_folder() + "102000.mda");
    fs::remove_all(day_folder("2024-01-02"));
  }
}

// How the disk fails while some of the frames are sent.
enum class DiskFailure {
  // A file-size limit: every write of frame bytes fails, the header's and
  // the index's (near the file's start) do not.
  kFrameBytes,
  // A full disk while the frame bytes still fit the disk page they began
  // in: the frame index entries of the periodic synchronisation reach into
  // a page the disk has no room for.
  kFrameIndexInSync,
};

TEST_F(RecorderTest, AWriteFailureKeepsEveryCountedFrameAndRecordingGoesOnInANewFile) {
  struct Case {
    const char* what;
    DiskFailure failure;
    size_t length;
    uint32_t spacing_ms;
    uint32_t failing_from, failing_until, total;
    uint32_t last_synced;  // the last frame on disk before the failure
  } cases[] = {
      // Frames 0..10 reach the disk at 1 s.
      {"frame bytes", DiskFailure::kFrameBytes, 1000, 100, 15, 45, 80, 10},
      // Syncs every 90 frames: 0..179 before the disk fills; the sync of
      // 180..269 writes their bytes beside the others, then fails at the
      // index's second page. The new file tried at 369 finds no room
      // either; the one at 469 does.
      {"frame index in the periodic sync", DiskFailure::kFrameIndexInSync, 1, 10, 180, 380, 500, 179},
  };
  TempDir mount_point;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = dir.path();
    std::unique_ptr<SmallDisk> disk;
    if (c.failure == DiskFailure::kFrameIndexInSync) {
      disk = std::make_unique<SmallDisk>(mount_point.path(), "1m");
      if (!disk->mounted()) {
        ADD_FAILURE() << "no right to mount a small file system here";
        continue;
      }
      root = mount_point.path();
    }
    destroy();
    fs::remove_all(root + "/record");
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    recorder = recorder_create(3, root.c_str(), &always);
    ASSERT_NE(recorder, nullptr);
    auto send = [&](uint32_t i) {
      at(ms_of(10, 0, 0) + i * c.spacing_ms);
      write(kStreamMain, kFrameKey, numbered_frame(i, c.length), i);
    };
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < c.failing_from; ++i) send(i);
    {
      std::unique_ptr<FileSizeLimit> limit;
      const std::string foreign = root + "/foreign.bin";
      if (c.failure == DiskFailure::kFrameBytes)
        limit = std::make_unique<FileSizeLimit>(64 * 1024);  // room for headers and indexes
      else
        EXPECT_GT(fill_disk(foreign), 0u);
      for (uint32_t i = c.failing_from; i < c.failing_until; ++i) send(i);
      fs::remove(foreign);
    }
    for (uint32_t i = c.failing_until; i < c.total; ++i) send(i);
    destroy();
    std::string out = testing::internal::GetCapturedStdout();

    const std::string folder = root + "/record/chl3/2024-01-01/";
    std::vector<std::string> files;
    std::vector<uint32_t> frames = counted_frames(folder, c.length, &files);
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files.front(), "100000.mda");
    ASSERT_GT(frames.size(), c.last_synced);
    EXPECT_EQ(frames.front(), 0u);
    EXPECT_EQ(frames[c.last_synced], c.last_synced) << "the frames of the last good synchronisation are kept";
    ASSERT_GT(frames.size(), c.last_synced + 1);
    EXPECT_GE(frames[c.last_synced + 1], c.failing_until) << "a frame the failure lost is counted";
    EXPECT_EQ(frames.back(), c.total - 1) << "recording went on after the disk had room again";
    // The last file holds everything from its first frame on; it was begun
    // within a second of the disk having room again.
    std::vector<ParsedFrame> last = parse_mda(folder + files.back()).frames;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().time_ms - last.front().time_ms + 1, last.size());
    EXPECT_LE(last.front().time_ms, c.failing_until + 1000 / c.spacing_ms) << "a new file is tried once a second";
    expect_every_recording_listed_and_not_empty(folder);

    // One failure, however many frames it cost, is one line; and once a
    // second at most a new file was tried while it lasted.
    EXPECT_EQ(count_of(out, "recording stopped"), 1u) << out;
    EXPECT_EQ(count_of(out, "recording goes on"), 1u) << out;
    EXPECT_LE(count_of(out, "creat recordfile"), 2u + (c.failing_until - c.failing_from) * c.spacing_ms / 1000)
        << out;
    expect_playback_delivers_only_sent_frames(root + "/record", c.length, frames.size());
  }
}

// Stopped while the disk has no room, the recorder leaves no empty
// recording behind: the file it had just begun goes, and its entry with it.
TEST_F(RecorderTest, StoppedDuringAWriteFailureItLeavesNoEmptyRecording) {
  constexpr size_t kLength = 1000;
  auto send = [&](uint32_t i) {
    at(ms_of(10, 0, 0) + i * 100);
    write(kStreamMain, kFrameKey, numbered_frame(i, kLength), i);
  };
  for (uint32_t i = 0; i < 15; ++i) send(i);
  {
    FileSizeLimit limit(64 * 1024);
    // The file fails at 2 s; the next one, begun at 3 s, is still open.
    for (uint32_t i = 15; i < 38; ++i) send(i);
    destroy();
  }
  expect_every_recording_listed_and_not_empty(day_folder());
  EXPECT_EQ(parse_idx(day_folder() + "record.idx").size(), 1u);
}

// The kind of frame i of a failure test with pictures: main stream, sub
// stream and sound take turns; the main stream has a key frame every ten of
// its frames, the sub stream every five.
std::pair<int, int> kind_of_frame(uint32_t i) {
  switch (i % 3) {
    case 0:
      return {kStreamMain, (i / 3) % 10 == 0 ? kFrameKey : kFrameOther};
    case 1:
      return {kStreamSub, (i / 3) % 5 == 0 ? kFrameKey : kFrameOther};
    default:
      return {kStreamAudio, kFrameAudio};
  }
}

TEST_F(RecorderTest, AfterAFailureEachVideoStreamGoesOnFromItsNextKeyFrame) {
  constexpr size_t kLength = 1000;
  std::vector<int> requests;
  recorder_set_key_frame_request(recorder->state, note_key_frame_request, &requests);
  auto send = [&](uint32_t i) {
    at(ms_of(10, 0, 0) + i * 40);
    auto [stream, type] = kind_of_frame(i);
    write(stream, type, numbered_frame(i, kLength), i);
  };
  for (uint32_t i = 0; i < 45; ++i) send(i);
  {
    FileSizeLimit limit(64 * 1024);
    for (uint32_t i = 45; i < 120; ++i) send(i);
  }
  for (uint32_t i = 120; i < 300; ++i) send(i);
  recorder_set_key_frame_request(recorder->state, nullptr, nullptr);
  destroy();
  EXPECT_FALSE(requests.empty()) << "the file after the failure asks for the key frames it lacks";

  std::vector<std::string> files;
  std::vector<uint32_t> frames = counted_frames(day_folder(), kLength, &files);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(frames.back(), 299u) << "recording went on after the failure";
  // In every file each video stream begins with a key frame and goes on
  // without a gap: every picture it counts can be decoded.
  for (const std::string& name : files) {
    std::map<int, std::vector<uint32_t>> by_stream;
    for (const ParsedFrame& fr : parse_mda(day_folder() + name).frames) {
      EXPECT_EQ(kind_of_frame(fr.time_ms), std::make_pair(fr.stream, fr.type)) << name;
      by_stream[fr.stream].push_back(fr.time_ms);
    }
    for (int stream : {kStreamMain, kStreamSub}) {
      const std::vector<uint32_t>& own = by_stream[stream];
      if (own.empty()) continue;
      EXPECT_EQ(kind_of_frame(own.front()).second, kFrameKey)
          << name << " begins stream " << stream << " with frame " << own.front();
      for (size_t k = 1; k < own.size(); ++k)
        EXPECT_EQ(own[k] - own[k - 1], 3u) << name << " lost a frame of stream " << stream;
    }
  }
  // The sound is not held back until the pictures can go on.
  std::vector<ParsedFrame> last = parse_mda(day_folder() + files.back()).frames;
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.front().stream, kStreamAudio);
  // Playback of the main stream hands on all but the sub stream's frames.
  size_t main_and_sound = 0;
  for (uint32_t i : frames) main_and_sound += kind_of_frame(i).first != kStreamSub;
  expect_playback_delivers_only_sent_frames(dir.path() + "/record", kLength, main_and_sound);
}

TEST_F(RecorderTest, WhenTheScheduleResumesEachVideoStreamBeginsAtItsKeyFrame) {
  auto frame = [](uint8_t tag) { return frame_bytes(tag, 60); };
  at(ms_of(10, 0, 0));
  write_now(kStreamMain, kFrameKey, frame(1));
  write_now(kStreamSub, kFrameKey, frame(2));
  write_now(kStreamMain, kFrameOther, frame(3));
  set_mode(kScheduleNever);
  write_now(kStreamMain, kFrameOther, frame(4));  // not stored: the schedule is off
  write_now(kStreamSub, kFrameOther, frame(5));
  set_mode(kScheduleAlways);
  at(ms_of(10, 0, 5));
  struct Sent {
    int stream, type;
    uint8_t tag;
    bool stored;
  } resumed[] = {
      {kStreamMain, kFrameOther, 6, false},  // refers to the unstored frame 4
      {kStreamAudio, kFrameAudio, 7, true},
      {kStreamSub, kFrameOther, 8, false},
      {kStreamMain, kFrameKey, 9, true},
      {kStreamSub, kFrameOther, 10, false},
      {kStreamMain, kFrameOther, 11, true},
      {kStreamSub, kFrameKey, 12, true},
      {kStreamSub, kFrameOther, 13, true},
  };
  std::vector<std::vector<uint8_t>> expected;
  for (const Sent& s : resumed) {
    write_now(s.stream, s.type, frame(s.tag));
    if (s.stored) expected.push_back(frame(s.tag));
  }
  destroy();

  EXPECT_EQ(parse_mda(day_folder() + "100000.mda").frame_count, 3u);
  std::vector<std::vector<uint8_t>> stored;
  for (const ParsedFrame& fr : parse_mda(day_folder() + "100005.mda").frames)
    stored.push_back(fr.bytes);
  EXPECT_EQ(stored, expected);
}

TEST_F(RecorderTest, AFullDiskAndThenRoomAgainLeaveEveryCountedFrameReadable) {
  TempDir mount_point;
  SmallDisk disk(mount_point.path(), "6m");
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  destroy();
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  recorder = recorder_create(3, mount_point.path().c_str(), &always);
  ASSERT_NE(recorder, nullptr);

  constexpr size_t kLength = 6000;
  auto send = [&](uint32_t i) {
    at(ms_of(10, 0, 0) + i * 100);
    write(kStreamMain, kFrameKey, numbered_frame(i, kLength), i);
  };
  testing::internal::CaptureStdout();
  for (uint32_t i = 0; i < 25; ++i) send(i);
  const std::string foreign = mount_point.path() + "/foreign.bin";
  EXPECT_GT(fill_disk(foreign), 0u);
  for (uint32_t i = 25; i < 60; ++i) send(i);
  fs::remove(foreign);
  for (uint32_t i = 60; i < 100; ++i) send(i);
  destroy();
  std::string out = testing::internal::GetCapturedStdout();

  std::string folder = mount_point.path() + "/record/chl3/2024-01-01/";
  std::vector<std::string> files;
  std::vector<uint32_t> frames = counted_frames(folder, kLength, &files);
  ASSERT_GE(files.size(), 2u);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), 0u);
  EXPECT_EQ(frames.back(), 99u);
  EXPECT_EQ(count_of(out, "recording stopped"), 1u) << out;
  expect_playback_delivers_only_sent_frames(mount_point.path() + "/record", kLength,
                                            frames.size());
}

TEST(RecorderSlots, NullStateAndBadFrames) {
  EXPECT_EQ(recorder_write_frame(nullptr, 0, 3, nullptr, 0, 0), -1);
  EXPECT_EQ(recorder_destroy(nullptr), 0);
  TempDir dir;
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  Recorder* r = recorder_create(0, dir.path().c_str(), &always);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->state->record_root, (dir.path() + "/record").c_str());
  EXPECT_EQ(r->write_frame(r->state, 0, 3, nullptr, 5, 0), -1);
  EXPECT_EQ(r->write_frame(r->state, 0, 3, nullptr, -1, 0), -1);
  EXPECT_FALSE(fs::exists(dir.path() + "/record")) << "creating a recorder touches no file";
  r->destroy(r->state);
  std::free(r);
}

}  // namespace

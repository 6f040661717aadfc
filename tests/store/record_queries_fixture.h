// Recordings for the query and playback tests, made by the real Recorder
// under the test clock, and a small writer of day folders for the cases a
// recorder cannot be made to produce in a test (exact gaps, damaged files).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "store/record_container.h"
#include "store/recorder.h"

namespace record_fixture {

constexpr uint32_t ms_of(int h, int m, int s, int ms = 0) {
  return uint32_t(((h * 60 + m) * 60 + s) * 1000 + ms);
}

inline int64_t epoch_of(int year, int month, int day, uint32_t ms_of_day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return int64_t(timegm(&tm)) * 1000 + ms_of_day;
}

inline void use_utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// A frame tells its own stream, type and time in its first six bytes, so a
// reader that delivers the wrong bytes is caught.
inline std::vector<uint8_t> frame_bytes(int stream, int type, uint32_t time_ms, uint32_t length) {
  std::vector<uint8_t> b(length);
  for (uint32_t i = 0; i < length; ++i) b[i] = uint8_t(i * 31 + stream);
  uint8_t head[6] = {uint8_t(stream), uint8_t(type), uint8_t(time_ms), uint8_t(time_ms >> 8),
                     uint8_t(time_ms >> 16), uint8_t(time_ms >> 24)};
  std::memcpy(b.data(), head, length < 6 ? length : 6);
  return b;
}

// Checks that `bytes` are the frame the reader says they are.
inline void expect_frame_bytes(const uint8_t* bytes, int length, int32_t type, uint32_t time_ms) {
  ASSERT_GE(length, 6);
  EXPECT_EQ(bytes[1], type);
  uint32_t stamped = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8 | uint32_t(bytes[4]) << 16 |
                     uint32_t(bytes[5]) << 24;
  EXPECT_EQ(stamped, time_ms);
  std::vector<uint8_t> want = frame_bytes(bytes[0], type, time_ms, uint32_t(length));
  EXPECT_EQ(0, std::memcmp(bytes, want.data(), size_t(length)));
}

// One tick of a camera each second: a main and a sub video frame, key
// frames every five seconds, and a sound block.
constexpr uint32_t kMainKeyLength = 400, kMainLength = 120;
constexpr uint32_t kSubKeyLength = 200, kSubLength = 60;
constexpr uint32_t kAudioLength = 80;

inline bool key_second(uint32_t time_ms) { return (time_ms / 1000) % 5 == 0; }

// A recorder of one channel below `root`, driven by the test clock.
class Recording {
 public:
  Recording(const std::string& root, int channel) {
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    recorder = recorder_create(channel, root.c_str(), &always);
  }
  ~Recording() {
    if (recorder) {
      recorder->destroy(recorder->state);
      std::free(recorder);
    }
    platform::clear_test_clock();
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  void at(int year, int month, int day, uint32_t ms) {
    platform::set_test_clock(epoch_of(year, month, day, ms));
  }
  void frame(int stream, int type, uint32_t length, uint32_t time_ms) {
    std::vector<uint8_t> b = frame_bytes(stream, type, time_ms, length);
    recorder->write_frame(recorder->state, stream, type, b.data(), int(b.size()), time_ms);
  }
  void tick(uint32_t time_ms) {
    bool key = key_second(time_ms);
    frame(kStreamMain, key ? kFrameKey : kFrameOther, key ? kMainKeyLength : kMainLength, time_ms);
    frame(kStreamSub, key ? kFrameKey : kFrameOther, key ? kSubKeyLength : kSubLength, time_ms);
    frame(kStreamAudio, kFrameAudio, kAudioLength, time_ms);
  }
  // One tick per second from `from` to `to`, both included, on the day.
  void record(int year, int month, int day, uint32_t from, uint32_t to) {
    for (uint32_t t = from; t <= to; t += 1000) {
      at(year, month, day, t);
      tick(t);
    }
  }
  // Ends the open file: a frame arrives while the schedule is off.
  void pause() {
    RecordSchedule s{};
    s.mode = kScheduleNever;
    recorder->set_schedule(recorder->state, &s);
    frame(kStreamAudio, kFrameAudio, kAudioLength, 0);
    s.mode = kScheduleAlways;
    recorder->set_schedule(recorder->state, &s);
  }

  Recorder* recorder = nullptr;
};

// The recordings most tests read, on channel 2:
//   2024-01-01  100000.mda 10:00:00 + 30 min, 103000.mda 10:30:00 until
//               10:45:00 (one run with the first), a gap, 110000.mda
//               11:00:00 until 11:10:00
//   2024-01-02  080000.mda 08:00:00 until 08:05:00
constexpr int kChannel = 2;
inline void record_two_days(Recording& r) {
  r.record(2024, 1, 1, ms_of(10, 0, 0), ms_of(10, 45, 0));
  r.pause();
  r.record(2024, 1, 1, ms_of(11, 0, 0), ms_of(11, 10, 0));
  r.pause();
  r.record(2024, 1, 2, ms_of(8, 0, 0), ms_of(8, 5, 0));
  r.pause();
}

inline std::string day_folder(const std::string& root, const char* date, int channel = kChannel) {
  return root + "/record/chl" + std::to_string(channel) + "/" + date + "/";
}

// ---- day folders written by hand -----------------------------------------

struct FixtureFrame {
  int stream;
  int type;
  uint32_t time_ms;
  uint32_t length;
};

struct FixtureFile {
  uint32_t start_ms;
  uint32_t duration_ms;
  std::string name;
  std::vector<FixtureFrame> frames;
};

inline void write_mda(const std::string& path, const std::vector<FixtureFrame>& frames) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  RecordFileHeader h{kRecordMagic, 0, kRecordVersion, kFrameIndexCapacity, kFrameIndexOffset,
                     uint32_t(frames.size() * kFrameIndexEntrySize), kFrameIndexArea,
                     uint32_t(frames.size())};
  out.write(reinterpret_cast<const char*>(&h), sizeof(h));
  uint32_t data = kFrameDataOffset;
  for (const FixtureFrame& f : frames) {
    FrameIndexEntry e{data, f.length, f.time_ms, uint8_t(f.stream), uint8_t(f.type), {0, 0}};
    out.write(reinterpret_cast<const char*>(&e), sizeof(e));
    data += f.length;
  }
  out.seekp(kFrameDataOffset);
  for (const FixtureFrame& f : frames) {
    std::vector<uint8_t> b = frame_bytes(f.stream, f.type, f.time_ms, f.length);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
}

// A day folder with its index and, for every file, a .mda holding its
// frames (files without frames still exist).
inline void write_day(const std::string& folder, const std::vector<FixtureFile>& files) {
  std::filesystem::create_directories(folder);
  std::ofstream index(folder + "record.idx", std::ios::binary | std::ios::trunc);
  for (const FixtureFile& f : files) {
    RecordIndexEntry e{f.start_ms, f.duration_ms, 0, {}};
    std::strncpy(e.file_name, f.name.c_str(), sizeof(e.file_name) - 1);
    index.write(reinterpret_cast<const char*>(&e), sizeof(e));
    write_mda(folder + f.name, f.frames);
  }
}

}  // namespace record_fixture

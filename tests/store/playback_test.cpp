// Playback handles over recordings the real Recorder made under the test
// clock: opening by time window and by file, stream and sound selection,
// seeking, the end of a playback, frames larger than the caller's buffer,
// and files cut short by a crash.
#include "store/playback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/store/record_queries_fixture.h"
#include "tests/support/temp_dir.h"

using namespace record_fixture;
using testing_support::TempDir;

namespace {

constexpr uint32_t kExportCapacity = 524288;
constexpr uint32_t kRemoteCapacity = 0x20000 - 6;

struct Got {
  int stream;
  int32_t type;
  uint32_t time_ms;
  int length;
  bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{stream " << g.stream << " type " << g.type << " at " << g.time_ms << " length "
            << g.length << "}";
}

Got main_key(uint32_t t) { return {kStreamMain, kFrameKey, t, int(kMainKeyLength)}; }
Got main_other(uint32_t t) { return {kStreamMain, kFrameOther, t, int(kMainLength)}; }
Got sub_key(uint32_t t) { return {kStreamSub, kFrameKey, t, int(kSubKeyLength)}; }
Got audio(uint32_t t) { return {kStreamAudio, kFrameAudio, t, int(kAudioLength)}; }

// One read into a buffer of exactly `capacity` bytes (on the heap, so that
// the address sanitizer sees a write past it); the bytes are checked.
Got read_into(PlaybackHandle* h, std::vector<uint8_t>& buffer, uint32_t capacity) {
  int32_t type = -1;
  uint32_t time_ms = 0;
  int length = playback_read_frame(h, buffer.data(), capacity, &type, &time_ms);
  if (type == kFrameEnd) return {-1, type, 0, length};
  expect_frame_bytes(buffer.data(), length, type, time_ms);
  return {buffer[0], type, time_ms, length};
}

Got read_one(PlaybackHandle* h, uint32_t capacity = kExportCapacity) {
  std::vector<uint8_t> buffer(capacity ? capacity : 1);
  return read_into(h, buffer, capacity);
}

// Every frame up to the end; the end then stays.
std::vector<Got> read_all(PlaybackHandle* h, uint32_t capacity = kExportCapacity) {
  std::vector<Got> out;
  std::vector<uint8_t> buffer(capacity ? capacity : 1);
  for (;;) {
    Got g = read_into(h, buffer, capacity);
    if (g.type == kFrameEnd) {
      EXPECT_EQ(g.length, 0);
      break;
    }
    out.push_back(g);
    if (out.size() > 100000) {
      ADD_FAILURE() << "no end";
      break;
    }
  }
  Got again = read_one(h, capacity);
  EXPECT_EQ(again.type, kFrameEnd);
  EXPECT_EQ(again.length, 0);
  return out;
}

size_t count_if_stream(const std::vector<Got>& frames, int stream) {
  size_t n = 0;
  for (const Got& g : frames) n += g.stream == stream;
  return n;
}

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { use_utc(); }
  void SetUp() override { record_two_days(recording); }
  void TearDown() override { playback_close(handle); }

  PlaybackHandle* open_time(uint32_t a, uint32_t b, int stream = 0, int audio_on = 1,
                            int day = 1) {
    PlaybackTimeRequest q{2024, 1, day, a, b};
    return recording.recorder->open_by_time(recording.recorder->state, &q, stream, audio_on);
  }
  PlaybackHandle* open_file(const char* name, int stream = 0, int audio_on = 1, int day = 1) {
    RecordFileInfo f{};
    f.channel = kChannel;
    f.year = 2024, f.month = 1, f.day = day;
    std::snprintf(f.name, sizeof(f.name), "%s", name);
    return recording.recorder->open_by_file(recording.recorder->state, &f, stream, audio_on);
  }
  std::string day1() const { return day_folder(dir.path(), "2024-01-01"); }

  TempDir dir;
  Recording recording{dir.path(), kChannel};
  PlaybackHandle* handle = nullptr;
};

TEST_F(Playback, WindowInsideAFileTakesThatFileWhole) {
  handle = open_time(ms_of(10, 10, 0), ms_of(10, 20, 0));
  ASSERT_NE(handle, nullptr);
  std::vector<Got> frames = read_all(handle);
  // The file that covers the window, from its first key frame to its last
  // frame: main video and sound 10:00:00 .. 10:29:59 (the key frame of
  // 10:30:00 begins the next file).
  ASSERT_EQ(frames.size(), 1800u + 1800u);
  EXPECT_EQ(frames.front(), main_key(ms_of(10, 0, 0)));
  EXPECT_EQ(frames[1], audio(ms_of(10, 0, 0)));
  EXPECT_EQ(frames.back(), audio(ms_of(10, 29, 59)));
  EXPECT_EQ(count_if_stream(frames, kStreamSub), 0u);

  // Into the middle of the file: the first key frame at or after the time.
  playback_seek(handle, ms_of(10, 12, 3));
  EXPECT_EQ(read_one(handle), main_key(ms_of(10, 12, 5)));
  EXPECT_EQ(read_one(handle), audio(ms_of(10, 12, 5)));
  EXPECT_EQ(read_one(handle), main_other(ms_of(10, 12, 6)));

  // The window's spans: the run that sticks out at both ends is reported
  // from the window's start to the run's end.
  SpanList* spans = playback_get_spans(handle);
  ASSERT_NE(spans, nullptr);
  EXPECT_EQ(spans->reserved0, 0u);
  ASSERT_EQ(spans->count, 1u);
  EXPECT_EQ(spans->spans[0].start_ms, ms_of(10, 10, 0));
  EXPECT_EQ(spans->spans[0].end_ms, ms_of(10, 45, 0));
}

TEST_F(Playback, FilesOverlappingOneEndOfTheWindowAreNotTaken) {
  // 10:00 overlaps only the window's start; 10:30 and 11:00 lie inside.
  handle = open_time(ms_of(10, 15, 0), ms_of(23, 59, 59, 999));
  ASSERT_NE(handle, nullptr);
  std::vector<Got> frames = read_all(handle);
  EXPECT_EQ(frames.front(), main_key(ms_of(10, 30, 0)));
  EXPECT_EQ(frames.back(), audio(ms_of(11, 10, 0)));
  // 10:30:00 .. 10:45:00 and 11:00:00 .. 11:10:00, video and sound each.
  EXPECT_EQ(frames.size(), 2u * 901 + 2u * 601);
  for (size_t i = 1; i < frames.size(); ++i)
    ASSERT_LE(frames[i - 1].time_ms, frames[i].time_ms) << i;
}

TEST_F(Playback, OpenByTimeRefusals) {
  EXPECT_EQ(open_time(ms_of(10, 10, 0), ms_of(10, 10, 0)), nullptr);  // empty window
  EXPECT_EQ(open_time(ms_of(12, 0, 0), ms_of(13, 0, 0)), nullptr);    // nothing there
  EXPECT_EQ(open_time(0, ms_of(23, 0, 0), 0, 1, 9), nullptr);         // no such day
  // Only sub-stream key frames in the window's file, main asked for.
  std::string folder = day_folder(dir.path(), "2024-01-05");
  write_day(folder, {{ms_of(9, 0, 0), 60000, "090000.mda",
                      {{kStreamSub, kFrameKey, ms_of(9, 0, 0), 50},
                       {kStreamAudio, kFrameAudio, ms_of(9, 0, 0), 20}}}});
  EXPECT_EQ(open_time(ms_of(8, 0, 0), ms_of(10, 0, 0), 0, 1, 5), nullptr);
  handle = open_time(ms_of(8, 0, 0), ms_of(10, 0, 0), 1, 1, 5);
  ASSERT_NE(handle, nullptr);
}

TEST_F(Playback, StreamAndSoundSelection) {
  handle = open_time(ms_of(11, 0, 0), ms_of(11, 10, 0), 1, 1);
  ASSERT_NE(handle, nullptr);
  std::vector<Got> frames = read_all(handle);
  EXPECT_EQ(frames.front(), sub_key(ms_of(11, 0, 0)));
  EXPECT_EQ(count_if_stream(frames, kStreamSub), 601u);
  EXPECT_EQ(count_if_stream(frames, kStreamAudio), 601u);
  EXPECT_EQ(count_if_stream(frames, kStreamMain), 0u);

  EXPECT_EQ(0, playback_set_audio(handle, 0));
  EXPECT_EQ(0, playback_set_stream(handle, 0));
  playback_seek(handle, ms_of(11, 0, 0));
  frames = read_all(handle);
  EXPECT_EQ(frames.size(), 601u);
  EXPECT_EQ(count_if_stream(frames, kStreamMain), 601u);

  EXPECT_EQ(-1, playback_set_audio(nullptr, 1));
  EXPECT_EQ(-1, playback_set_stream(nullptr, 1));
}

TEST_F(Playback, SeekAcrossTheFilesOfTheWindow) {
  handle = open_time(ms_of(10, 0, 0), ms_of(12, 0, 0));
  ASSERT_NE(handle, nullptr);
  // In the gap: the next file's first key frame.
  playback_seek(handle, ms_of(10, 50, 0));
  EXPECT_EQ(read_one(handle), main_key(ms_of(11, 0, 0)));
  // Inside the second file.
  playback_seek(handle, ms_of(10, 35, 2, 500));
  EXPECT_EQ(read_one(handle), main_key(ms_of(10, 35, 5)));
  // The first file's last key frame, then reading runs on into the next
  // file, which begins with sound and a frame that is not a key frame.
  playback_seek(handle, ms_of(10, 29, 58));
  EXPECT_EQ(read_one(handle), main_key(ms_of(10, 30, 0)));
  EXPECT_EQ(read_one(handle), audio(ms_of(10, 30, 0)));
  EXPECT_EQ(read_one(handle), main_other(ms_of(10, 30, 1)));
  // Past the last file: the end.
  playback_seek(handle, ms_of(11, 30, 0));
  Got end = read_one(handle);
  EXPECT_EQ(end.type, kFrameEnd);
  EXPECT_EQ(end.length, 0);
  // And back.
  playback_seek(handle, ms_of(9, 0, 0));
  EXPECT_EQ(read_one(handle), main_key(ms_of(10, 0, 0)));
}

// The clock set back an hour while recording: the next file holds earlier
// times than the one before it in the day index. A seek goes to the file
// that holds the time asked for.
TEST_F(Playback, SeekFindsTheFileThatHoldsTheTimeAfterTheClockWasSetBack) {
  recording.record(2024, 1, 3, ms_of(10, 0, 0), ms_of(10, 20, 0));
  recording.record(2024, 1, 3, ms_of(9, 20, 0), ms_of(9, 45, 0));
  recording.pause();
  handle = open_time(ms_of(9, 0, 0), ms_of(11, 0, 0), 0, 1, 3);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(handle->entry_count, 2);
  ASSERT_GT(handle->entries[0].start_ms, handle->entries[1].start_ms);
  struct Case {
    uint32_t seek;
    Got first;
  } cases[] = {
      {ms_of(9, 30, 2), main_key(ms_of(9, 30, 5))},    // in the later file
      {ms_of(10, 10, 2), main_key(ms_of(10, 10, 5))},  // in the earlier one
      {ms_of(9, 50, 0), main_key(ms_of(10, 0, 0))},    // in no file: the first not ending before
      {ms_of(9, 10, 0), main_key(ms_of(10, 0, 0))},    // before both: likewise
  };
  for (const Case& c : cases) {
    playback_seek(handle, c.seek);
    EXPECT_EQ(read_one(handle), c.first) << c.seek;
  }
  playback_seek(handle, ms_of(10, 30, 0));
  EXPECT_EQ(read_one(handle).type, kFrameEnd);
}

TEST_F(Playback, OpenByFile) {
  handle = open_file("110000.mda");
  ASSERT_NE(handle, nullptr);
  int32_t type = -1;
  EXPECT_EQ(playback_peek_frame(handle, &type), int(kMainKeyLength));
  EXPECT_EQ(type, kFrameKey);
  EXPECT_EQ(read_one(handle), main_key(ms_of(11, 0, 0)));
  playback_seek(handle, ms_of(11, 5, 1));
  EXPECT_EQ(read_one(handle), main_key(ms_of(11, 5, 5)));
  std::vector<Got> rest = read_all(handle);
  EXPECT_EQ(rest.back(), audio(ms_of(11, 10, 0)));
  playback_seek(handle, ms_of(11, 20, 0));
  EXPECT_EQ(read_one(handle).type, kFrameEnd);
  // A file by itself never runs on into the next one.
  playback_seek(handle, ms_of(11, 9, 59));
  EXPECT_EQ(read_all(handle).back(), audio(ms_of(11, 10, 0)));

  EXPECT_EQ(open_file("115959.mda"), nullptr);
}

TEST_F(Playback, OpenByFileStartsAtTheFirstKeyFrameOfTheStream) {
  std::string folder = day_folder(dir.path(), "2024-01-05");
  write_day(folder, {{ms_of(9, 0, 0), 3000, "090000.mda",
                      {{kStreamAudio, kFrameAudio, ms_of(9, 0, 0), 20},
                       {kStreamMain, kFrameOther, ms_of(9, 0, 0), 30},
                       {kStreamSub, kFrameKey, ms_of(9, 0, 1), 40},
                       {kStreamMain, kFrameKey, ms_of(9, 0, 2), 50},
                       {kStreamAudio, kFrameAudio, ms_of(9, 0, 2), 20}}},
                     {ms_of(9, 1, 0), 3000, "090100.mda",
                      {{kStreamSub, kFrameKey, ms_of(9, 1, 0), 40},
                       {kStreamSub, kFrameOther, ms_of(9, 1, 1), 40}}}});
  handle = open_file("090000.mda", 0, 1, 5);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(read_all(handle), (std::vector<Got>{{kStreamMain, kFrameKey, ms_of(9, 0, 2), 50},
                                                {kStreamAudio, kFrameAudio, ms_of(9, 0, 2), 20}}));
  // Sub-stream frames only: nothing to show of the main stream.
  EXPECT_EQ(open_file("090100.mda", 0, 1, 5), nullptr);
}

TEST_F(Playback, AFrameLargerThanTheBufferIsSkippedNeverCut) {
  Recording r(dir.path(), 4);
  r.at(2024, 1, 1, ms_of(9, 0, 0));
  r.tick(ms_of(9, 0, 0));
  r.at(2024, 1, 1, ms_of(9, 0, 1));
  r.frame(kStreamMain, kFrameKey, 200000, ms_of(9, 0, 1));
  r.record(2024, 1, 1, ms_of(9, 0, 2), ms_of(9, 0, 3));
  r.pause();
  PlaybackTimeRequest q{2024, 1, 1, ms_of(8, 0, 0), ms_of(10, 0, 0)};

  // The remote-access library's room: the large frame is passed over with
  // a message, the reading goes on.
  handle = r.recorder->open_by_time(r.recorder->state, &q, 0, 0);
  ASSERT_NE(handle, nullptr);
  testing::internal::CaptureStdout();
  std::vector<Got> frames = read_all(handle, kRemoteCapacity);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(frames, (std::vector<Got>{main_key(ms_of(9, 0, 0)), main_other(ms_of(9, 0, 2)),
                                      main_other(ms_of(9, 0, 3))}));
  EXPECT_NE(out.find("skips a frame of 200000 bytes"), std::string::npos) << out;

  // The export's room holds it.
  playback_seek(handle, 0);
  frames = read_all(handle, kExportCapacity);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1], (Got{kStreamMain, kFrameKey, ms_of(9, 0, 1), 200000}));

  // Exactly the frame's length fits; one byte less does not.
  playback_seek(handle, 0);
  EXPECT_EQ(read_one(handle, kMainKeyLength), main_key(ms_of(9, 0, 0)));
  playback_seek(handle, 0);
  EXPECT_EQ(read_one(handle, kMainKeyLength - 1), main_other(ms_of(9, 0, 2)));
}

TEST_F(Playback, FramesAcrossTheReadWindowsComeWholeForwardsAndAfterASeekBack) {
  // Sizes about the reader's 64 KiB window: frames that end just short of
  // it, straddle it, fill it exactly or are larger than it.
  const uint32_t sizes[] = {30000, 40000, 65535, 65536, 65537, 7, 70000, 12345, 65530, 200};
  Recording r(dir.path(), 5);
  std::vector<Got> written;
  uint32_t t = ms_of(9, 0, 0);
  for (int round = 0; round < 2; ++round) {
    for (uint32_t size : sizes) {
      r.at(2024, 1, 1, t);
      r.frame(kStreamMain, written.empty() ? kFrameKey : kFrameOther, size, t);
      written.push_back({kStreamMain, written.empty() ? kFrameKey : kFrameOther, t, int(size)});
      t += 1000;
    }
  }
  r.pause();
  PlaybackTimeRequest q{2024, 1, 1, ms_of(8, 0, 0), ms_of(10, 0, 0)};
  handle = r.recorder->open_by_time(r.recorder->state, &q, 0, 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(read_all(handle), written);
  // Back to the start, from the window at the file's end.
  playback_seek(handle, 0);
  EXPECT_EQ(read_all(handle), written);
}

TEST_F(Playback, NullArgumentsReadNothing) {
  handle = open_time(ms_of(11, 0, 0), ms_of(11, 10, 0));
  ASSERT_NE(handle, nullptr);
  uint8_t buffer[16];
  int32_t type = 77;
  uint32_t time_ms = 88;
  EXPECT_EQ(playback_read_frame(handle, nullptr, 16, &type, &time_ms), 0);
  EXPECT_EQ(playback_read_frame(handle, buffer, 16, nullptr, &time_ms), 0);
  EXPECT_EQ(playback_read_frame(handle, buffer, 16, &type, nullptr), 0);
  EXPECT_EQ(playback_read_frame(nullptr, buffer, 16, &type, &time_ms), 0);
  EXPECT_EQ(type, 77);
  EXPECT_EQ(time_ms, 88u);
  // Nothing was consumed.
  EXPECT_EQ(read_one(handle), main_key(ms_of(11, 0, 0)));
  EXPECT_EQ(playback_get_spans(nullptr), nullptr);
  EXPECT_EQ(playback_close(nullptr), 0);
}

// A crash leaves a file whose header counts frames that never reached the
// disk: the file ends where its bytes end and the next file follows.
TEST_F(Playback, FileCutShortEndsCleanlyAndTheNextFollows) {
  const std::string cut = day1() + "103000.mda";
  const uint32_t kDataCut = kFrameDataOffset + 20000;
  struct Case {
    const char* what;
    uint32_t size;
  } cases[] = {
      {"header torn", 20},
      {"index torn", kFrameIndexOffset + 16 * 100 + 5},
      {"data torn", kDataCut},
  };
  const std::vector<uint8_t> whole = testing_support::read_file(cut);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::write_file(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));

    handle = open_time(ms_of(10, 0, 0), ms_of(12, 0, 0));
    ASSERT_NE(handle, nullptr);
    std::vector<Got> frames = read_all(handle);
    playback_close(handle);
    handle = nullptr;
    // Frames of the damaged file: all of it, and from its first key frame.
    size_t from_cut = 0, from_key = 0, after = 0;
    for (const Got& g : frames) {
      from_cut += g.time_ms >= ms_of(10, 30, 1) && g.time_ms <= ms_of(10, 45, 0);
      from_key += g.time_ms >= ms_of(10, 30, 0) && g.time_ms <= ms_of(10, 45, 0);
      after += g.time_ms >= ms_of(11, 0, 0);
    }
    EXPECT_EQ(after, 2u * 601);  // the file after the damaged one, whole
    if (c.size == kDataCut) {
      EXPECT_GT(from_cut, 0u);
      EXPECT_LT(from_cut, 2u * 900);
    } else {
      EXPECT_EQ(from_cut, 0u);
    }

    // By itself the damaged file ends early, or has nothing to give.
    handle = open_file("103000.mda");
    if (c.size == kDataCut) {
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(read_all(handle).size(), from_key);
    } else {
      EXPECT_EQ(handle, nullptr);
    }
    playback_close(handle);
    handle = nullptr;
  }
}

// A power cut can leave a header that counts entries whose bytes never
// reached the disk (zeros), and damage can leave any entry: the first entry
// that no recorder writes ends its file, and the next file follows.
TEST_F(Playback, AnImpossibleIndexEntryEndsTheFileAndTheNextFollows) {
  const std::string damaged = day1() + "103000.mda";
  const std::vector<uint8_t> whole = testing_support::read_file(damaged);
  constexpr uint32_t kBadEntry = 300;
  const size_t at = kFrameIndexOffset + kBadEntry * kFrameIndexEntrySize;
  FrameIndexEntry good;
  std::memcpy(&good, whole.data() + at, sizeof(good));
  struct Case {
    const char* what;
    FrameIndexEntry entry;
  } cases[] = {
      {"all zero", FrameIndexEntry{}},
      {"length 0", {good.data_offset, 0, good.time_ms, good.stream, good.frame_type, {0, 0}}},
      {"offset inside the index area",
       {kFrameIndexOffset + 64, good.length, good.time_ms, good.stream, good.frame_type, {0, 0}}},
      {"offset past the end",
       {uint32_t(whole.size()), good.length, good.time_ms, good.stream, good.frame_type, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + at, &c.entry, sizeof(c.entry));
    testing_support::write_file(damaged, bytes);

    handle = open_time(ms_of(10, 0, 0), ms_of(12, 0, 0));
    ASSERT_NE(handle, nullptr);
    std::vector<Got> frames = read_all(handle);
    playback_close(handle);
    handle = nullptr;
    size_t from_damaged = 0, after = 0;
    for (const Got& g : frames) {
      EXPECT_GT(g.length, 0);
      if (g.time_ms >= ms_of(10, 30, 1) && g.time_ms <= ms_of(10, 45, 0)) {
        ++from_damaged;
        EXPECT_LE(g.time_ms, good.time_ms) << "nothing after the bad entry";
      }
      after += g.time_ms >= ms_of(11, 0, 0);
    }
    EXPECT_GT(from_damaged, 100u);
    EXPECT_EQ(after, 2u * 601);  // the file after the damaged one, whole

    // Seeking past the bad entry finds no key frame there either.
    handle = open_file("103000.mda");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(playback_seek(handle, ms_of(10, 40, 0)), 0);
    EXPECT_EQ(read_one(handle).type, kFrameEnd);
    playback_close(handle);
    handle = nullptr;
  }
}

// A day index entry of zeros (its bytes never reached the disk) names no
// file: the queries and the playback pass over it.
TEST_F(Playback, AZeroDayIndexEntryIsPassedOver) {
  std::vector<uint8_t> index = testing_support::read_file(day1() + "record.idx");
  index.insert(index.begin(), 28, 0);
  index.resize(index.size() + 28, 0);
  testing_support::write_file(day1() + "record.idx", index);
  handle = open_time(0, ms_of(23, 0, 0));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(read_one(handle), main_key(ms_of(10, 0, 0)));
  int32_t count = 0;
  SpanNode* spans = recording.recorder->day_spans(recording.recorder->state, 2024, 1, 1, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(spans->start_ms, ms_of(10, 0, 0)) << "no run starts at midnight";
  record_spans_free(spans);
  RecordSearchRequest request{2024, 1, 1, 0, 2024, 1, 1, ms_of(23, 59, 59)};
  RecordFileInfo files[8];
  int32_t listed = 0;
  EXPECT_EQ(recording.recorder->list_files(recording.recorder->state, &request, files, 8, &listed), 0);
  EXPECT_EQ(listed, 3);
}

// Today's recording, still being written: a playback sees the frames up to
// the recorder's last synchronisation (every 90 frames) and no later ones.
TEST_F(Playback, AFileBeingWrittenShowsItsSynchronisedFrames) {
  Recording r(dir.path(), 5);
  // 100 seconds of 3 frames each: every second the first frame brings
  // itself and all before it to disk, so the last second's sub and sound
  // frames are not synchronised yet.
  r.record(2024, 1, 1, ms_of(9, 0, 0), ms_of(9, 1, 39));
  PlaybackTimeRequest q{2024, 1, 1, ms_of(8, 0, 0), ms_of(10, 0, 0)};
  handle = r.recorder->open_by_time(r.recorder->state, &q, 0, 1);
  ASSERT_NE(handle, nullptr);
  r.record(2024, 1, 1, ms_of(9, 1, 40), ms_of(9, 2, 30));
  std::vector<Got> frames = read_all(handle);
  EXPECT_EQ(frames.size(), 100u + 99u);
  EXPECT_EQ(frames.back().stream, kStreamMain);
  EXPECT_EQ(frames.back().time_ms, ms_of(9, 1, 39));
}

TEST_F(Playback, AFileBeingReadCannotBeDeleted) {
  handle = open_time(ms_of(11, 0, 0), ms_of(11, 10, 0));
  ASSERT_NE(handle, nullptr);
  const std::string path = day1() + "110000.mda";
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  playback_close(handle);
  handle = nullptr;
  EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// The spans of a playback window from hand-written days.
TEST(PlaybackSpans, WindowClipsTheDaysRuns) {
  use_utc();
  struct Case {
    std::vector<FixtureFile> files;
    std::vector<SpanPair> spans;
  };
  auto file = [](uint32_t start, uint32_t end, const char* name) {
    return FixtureFile{start, end - start, name,
                       {{kStreamMain, kFrameKey, start, 10}, {kStreamMain, kFrameOther, end, 10}}};
  };
  Case cases[] = {
      // Runs 08:00-09:00 and 10:50-12:30 (two files 2 s apart, the second
      // inside the window so that the window opens).
      {{file(ms_of(8, 0, 0), ms_of(9, 0, 0), "080000.mda"),
        file(ms_of(10, 50, 0), ms_of(11, 30, 0), "105000.mda"),
        file(ms_of(11, 30, 2), ms_of(12, 30, 0), "113002.mda")},
       {{ms_of(11, 0, 0), ms_of(12, 30, 0)}}},
      // One run 10:50-14:00.
      {{file(ms_of(10, 50, 0), ms_of(11, 30, 0), "105000.mda"),
        file(ms_of(11, 30, 2), ms_of(12, 0, 0), "113002.mda"),
        file(ms_of(12, 0, 1), ms_of(14, 0, 0), "120001.mda")},
       {{ms_of(11, 0, 0), ms_of(14, 0, 0)}}},
      {{file(ms_of(11, 30, 0), ms_of(12, 0, 0), "113000.mda"),
        file(ms_of(12, 40, 0), ms_of(13, 30, 0), "124000.mda")},
       {{ms_of(11, 30, 0), ms_of(12, 0, 0)}, {ms_of(12, 40, 0), ms_of(13, 0, 0)}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_day(day_folder(dir.path(), "2024-03-04", 1), c.files);
    PlaybackTimeRequest q{2024, 3, 4, ms_of(11, 0, 0), ms_of(13, 0, 0)};
    PlaybackHandle* h = playback_open_time_below((dir.path() + "/record").c_str(), 1, &q, 0, 1);
    ASSERT_NE(h, nullptr);
    SpanList* list = playback_get_spans(h);
    ASSERT_EQ(list->count, c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(list->spans[i].start_ms, c.spans[i].start_ms) << i;
      EXPECT_EQ(list->spans[i].end_ms, c.spans[i].end_ms) << i;
    }
    playback_close(h);
  }
}

}  // namespace

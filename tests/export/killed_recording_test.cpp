// Recordings as a crash leaves them and as they are while still being
// written, met the way users meet them:
//   - a recording program killed (SIGKILL) in the middle of a file, twice,
//     then started again: the day index and the files it left, what the
//     queries list, what a playback of the whole day reads, the MP4 that
//     the export makes of each cut-off file, and the quota that deletes
//     them oldest first;
//   - the file the running channel is writing: exported, and played with
//     seeks close to its growing end, while the channel goes on recording.
// The recording program is this test binary itself, run again as a child
// that starts a channel on the virtual camera and records until killed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export_thread.h"
#include "store/playback.h"
#include "store/record_quota.h"
#include "store/recorder.h"
#include "tests/export/recording_channels.h"

extern char** environ;

using namespace testing_support;
using namespace export_support;

namespace {

constexpr int kChannel = 0;
constexpr char kChildMark[] = "TARNWICK_KILLED_RECORDING_CHILD";
constexpr char kChildTest[] = "KilledRecordingChild.DISABLED_RecordsUntilKilled";

void forget_channels() {
  channel_test_support::stop_and_forget_every_channel();
  set_pipeline_factories(default_pipeline_factories());
  forget_virtual_camera();
  sysconf_reset_cache_for_test();
}

// The recording program: records on the channel until it is killed.
TEST(KilledRecordingChild, DISABLED_RecordsUntilKilled) {
  if (!std::getenv(kChildMark)) GTEST_SKIP() << "run only as the child of the tests below";
  prepare_recording_channels();
  ASSERT_TRUE(start_recording(kChannel));
  for (;;) pause();
}

std::string today_text() {
  time_t now = time(nullptr);
  tm day{};
  localtime_r(&now, &day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

// The files as they lie on disk, read here without the store's readers.
std::vector<RecordIndexEntry> day_index_of(const std::string& day_folder, size_t* length) {
  std::vector<uint8_t> bytes = read_file(day_folder + "record.idx");
  *length = bytes.size();
  std::vector<RecordIndexEntry> entries(bytes.size() / sizeof(RecordIndexEntry));
  if (!entries.empty()) std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(RecordIndexEntry));
  return entries;
}

struct FileOnDisk {
  RecordFileHeader header{};
  std::vector<FrameIndexEntry> counted;  // the entries its header counts
  uint64_t size = 0;
};

FileOnDisk file_on_disk(const std::string& path) {
  FileOnDisk f;
  std::vector<uint8_t> bytes = read_file(path);
  f.size = bytes.size();
  if (bytes.size() < sizeof(RecordFileHeader)) return f;
  std::memcpy(&f.header, bytes.data(), sizeof f.header);
  for (uint32_t i = 0; i < f.header.frame_count; ++i) {
    size_t at = f.header.index_offset + size_t(i) * sizeof(FrameIndexEntry);
    if (at + sizeof(FrameIndexEntry) > bytes.size()) break;
    FrameIndexEntry e;
    std::memcpy(&e, bytes.data() + at, sizeof e);
    f.counted.push_back(e);
  }
  return f;
}

std::vector<std::string> recordings_in(const std::string& day_folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(day_folder, error))
    if (entry.path().extension() == ".mda") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The frames counted in the folder's file number `n` (in name order), 0
// while there is no such file.
uint32_t counted_in_file(const std::string& day_folder, size_t n) {
  std::vector<std::string> names = recordings_in(day_folder);
  return n < names.size() ? file_on_disk(day_folder + names[n]).header.frame_count : 0;
}

// The frames a playback of the main stream with sound reads from a file:
// those its header counts, from the first main key frame on when the
// playback begins in it.
size_t playable_frames(const FileOnDisk& f, bool from_first_key_frame) {
  size_t n = 0;
  bool started = !from_first_key_frame;
  for (const FrameIndexEntry& e : f.counted) {
    if (!started && e.stream == kStreamMain && e.frame_type == kFrameKey) started = true;
    if (started && e.stream != kStreamSub) ++n;
  }
  return n;
}

bool begins_with_start_code(const uint8_t* frame, int length) {
  return (length > 4 && std::memcmp(frame, "\0\0\0\1", 4) == 0) ||
         (length > 3 && std::memcmp(frame, "\0\0\1", 3) == 0);
}

class KilledRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_recording_channels();
    char root[512] = {};
    sysconf_get_root(root);
    root_ = root;
    record_root_ = root_ + "/record";
    day_folder_ = record_root_ + "/chl0/" + today_text() + "/";
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    Recorder*& r = channel_runtime_table[kChannel].recorder;
    if (r && installed_) {
      r->destroy(r->state);
      std::free(r);
      r = nullptr;
    }
    forget_channels();
  }

  // Starts the recording program; its output goes to a file of the home.
  void start_child(int run) {
    std::string log = home_.path() + "/child" + std::to_string(run) + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), filter.data(),
                               const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    setenv(kChildMark, "1", 1);
    int rc = posix_spawn(&child_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    unsetenv(kChildMark);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
  }

  // Kills the recording program `then_ms` after the first synchronisation
  // of its file, the day's file number `n`.
  void kill_child_after(size_t n, int then_ms) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counted_in_file(day_folder_, n) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the child records nothing";
      int status = 0;
      pid_t ended = waitpid(child_, &status, WNOHANG);
      if (ended == child_) child_ = 0;
      ASSERT_EQ(ended, 0) << "the child ended by itself";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(then_ms));
    ASSERT_EQ(kill(child_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child_, &status, 0), child_);
    child_ = 0;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The next run begins its file in a later second, as a restart does.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }

  // A recorder on the channel, as a running channel has one.
  void install_recorder() {
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    channel_runtime_table[kChannel].recorder = recorder_create(kChannel, root_.c_str(), &always);
    installed_ = true;
  }

  ExportOutcome export_file(const RecordFileInfo& file, const std::string& target) {
    ExportThreadArgs args;
    args.request = file;
    args.target = target;
    return export_run(&args);
  }

  TempHome home_;
  std::string root_, record_root_, day_folder_;
  pid_t child_ = 0;
  bool installed_ = false;
};

TEST_F(KilledRecording, TheRestartedChannelAppendsAndEveryCountedFrameIsPlayedExportedAndDeleted) {
  // Killed some seconds into its file, then killed right after the first
  // synchronisation of the next run's file.
  ASSERT_NO_FATAL_FAILURE(start_child(1));
  ASSERT_NO_FATAL_FAILURE(kill_child_after(0, 2600));
  size_t index_length = 0;
  ASSERT_EQ(day_index_of(day_folder_, &index_length).size(), 1u);
  ASSERT_NO_FATAL_FAILURE(start_child(2));
  ASSERT_NO_FATAL_FAILURE(kill_child_after(1, 0));
  // The restart that stays: recorded and stopped as usual.
  ASSERT_TRUE(record_channel(kChannel, 3));

  // The day index: one whole entry per run, in order, each naming its file.
  std::vector<RecordIndexEntry> entries = day_index_of(day_folder_, &index_length);
  EXPECT_EQ(index_length % sizeof(RecordIndexEntry), 0u);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<FileOnDisk> files;
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].file_name);
    if (i > 0) {
      EXPECT_GT(entries[i].start_ms, entries[i - 1].start_ms + entries[i - 1].duration_ms);
      EXPECT_GT(std::string(entries[i].file_name), std::string(entries[i - 1].file_name));
    }
    files.push_back(file_on_disk(day_folder_ + entries[i].file_name));
    const FileOnDisk& f = files.back();
    // The header counts only frames whose entries and bytes are on disk.
    ASSERT_GT(f.header.frame_count, 0u);
    EXPECT_EQ(f.header.index_bytes, f.header.frame_count * kFrameIndexEntrySize);
    ASSERT_EQ(f.counted.size(), f.header.frame_count);
    for (const FrameIndexEntry& e : f.counted) {
      EXPECT_GE(e.data_offset, kFrameDataOffset);
      EXPECT_LE(uint64_t(e.data_offset) + e.length, f.size);
    }
    // The index entry's duration reaches about the last counted frame: it
    // is written with the header, a synchronisation behind at worst.
    const double counted_ms = double(f.counted.back().time_ms) - entries[i].start_ms;
    EXPECT_NEAR(double(entries[i].duration_ms), counted_ms, 2500.0);
  }

  // The queries list all three, as large as they are.
  std::vector<RecordFileInfo> listed = todays_files(record_root_.c_str(), kChannel);
  ASSERT_EQ(listed.size(), 3u);
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_STREQ(listed[i].name, entries[i].file_name);
    EXPECT_EQ(listed[i].size, files[i].size);
  }
  int32_t days[31] = {};
  install_recorder();
  Recorder* recorder = channel_runtime_table[kChannel].recorder;
  time_t now = time(nullptr);
  tm today{};
  localtime_r(&now, &today);
  recorder->month_days(recorder->state, today.tm_year + 1900, today.tm_mon + 1, days);
  EXPECT_EQ(days[today.tm_mday - 1], 1);

  // A playback of the whole day reads every counted frame of the three
  // files, whole, from the first key frame of the first one.
  PlaybackTimeRequest day{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 86400000u - 1};
  PlaybackHandle* h = recorder->open_by_time(recorder->state, &day, kStreamMain, 1);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> frame(kExportFrameBuffer);
  size_t read = 0;
  uint32_t last_time = 0;
  for (;;) {
    int32_t type = 0;
    uint32_t time_ms = 0;
    int length = playback_read_frame(h, frame.data(), uint32_t(frame.size()), &type, &time_ms);
    if (type == kFrameEnd) break;
    ++read;
    last_time = time_ms;
    if (type != kFrameAudio) {
      ASSERT_TRUE(begins_with_start_code(frame.data(), length)) << "frame " << read;
    }
  }
  playback_close(h);
  EXPECT_EQ(read, playable_frames(files[0], true) + playable_frames(files[1], false) +
                      playable_frames(files[2], false));
  EXPECT_GE(last_time, entries[2].start_ms);

  // Each cut-off file exports to an MP4 of picture and sound as long as
  // what was counted of it.
  TempDir out;
  for (int i : {0, 1}) {
    SCOPED_TRACE(listed[i].name);
    const std::string target = out.file("killed" + std::to_string(i));
    ASSERT_EQ(export_file(listed[i], target), ExportOutcome::kExported);
    Probe p = probe(target + ".mp4");
    EXPECT_EQ(p.streams, (std::vector<std::string>{"video h264", "audio aac 48000"}));
    const double counted_seconds = (files[i].counted.back().time_ms - files[i].counted.front().time_ms) / 1000.0;
    EXPECT_NEAR(p.duration, counted_seconds, 1.5);
  }

  // The quota deletes the killed files first, oldest first: a killed
  // program holds no file.
  for (int i : {0, 1}) {
    std::string oldest;
    ASSERT_EQ(oldest_file_of_channel(root_, kChannel, &oldest), 0);
    EXPECT_EQ(oldest, day_folder_ + entries[i].file_name);
    delete_file_logged(oldest);
    EXPECT_FALSE(std::filesystem::exists(oldest));
  }
  EXPECT_EQ(todays_files(record_root_.c_str(), kChannel).size(), 1u);
}

TEST_F(KilledRecording, TheFileBeingWrittenExportsAndPlaysToItsGrowingEnd) {
  ASSERT_TRUE(start_recording(kChannel));
  Recorder* recorder = channel_runtime_table[kChannel].recorder;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counted_in_file(day_folder_, 0) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the channel records nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  // Exported while it grows: as far as it was counted when the export
  // read it.
  std::vector<RecordFileInfo> listed = todays_files(record_root_.c_str(), kChannel);
  ASSERT_EQ(listed.size(), 1u);
  TempDir out;
  ASSERT_EQ(export_file(listed[0], out.file("live")), ExportOutcome::kExported);
  Probe p = probe(out.file("live.mp4"));
  EXPECT_EQ(p.streams, (std::vector<std::string>{"video h264", "audio aac 48000"}));
  EXPECT_GT(p.duration, 1.0);

  // Played while it grows: a seek close to the end of what is counted lands
  // on a key frame at or after the time asked for, or at the end; every
  // frame comes whole.
  time_t now = time(nullptr);
  tm today{};
  localtime_r(&now, &today);
  PlaybackTimeRequest day{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 86400000u - 1};
  std::vector<uint8_t> frame(kExportFrameBuffer);
  int seeks_on_a_frame = 0;
  for (int round = 0; round < 12; ++round) {
    PlaybackHandle* h = recorder->open_by_time(recorder->state, &day, kStreamMain, 1);
    ASSERT_NE(h, nullptr);
    const uint32_t end = h->entries[h->entry_count - 1].start_ms + h->entries[h->entry_count - 1].duration_ms;
    const uint32_t target = end - uint32_t(round % 4) * 600;
    playback_seek(h, target);
    bool first = true;
    for (;;) {
      int32_t type = 0;
      uint32_t time_ms = 0;
      int length = playback_read_frame(h, frame.data(), uint32_t(frame.size()), &type, &time_ms);
      if (type == kFrameEnd) break;
      if (first) {
        EXPECT_EQ(type, kFrameKey);
        EXPECT_GE(time_ms, target);
        ++seeks_on_a_frame;
        first = false;
      }
      if (type != kFrameAudio) {
        ASSERT_TRUE(begins_with_start_code(frame.data(), length));
      }
    }
    playback_close(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  EXPECT_GT(seeks_on_a_frame, 0) << "some seek lands before the end of what is counted";

  // The recording itself went on untouched and is whole once closed.
  const uint32_t counted_while_recording = file_on_disk(day_folder_ + listed[0].name).header.frame_count;
  stop_channel(kChannel);
  FileOnDisk f = file_on_disk(day_folder_ + listed[0].name);
  EXPECT_GT(f.header.frame_count, counted_while_recording);
  for (const FrameIndexEntry& e : f.counted) EXPECT_LE(uint64_t(e.data_offset) + e.length, f.size);
  EXPECT_EQ(todays_files(record_root_.c_str(), kChannel).size(), 1u);
}

}  // namespace

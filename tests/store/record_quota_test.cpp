#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "store/recorder.h"
#include "platform/base/clock.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class RecordQuota : public ::testing::Test {
 protected:
  void SetUp() override {
    sysconf_reset_cache_for_test();
    SystemConfig c;
    sysconf_defaults(&c);
    std::memset(c.root, 0, sizeof c.root);
    std::snprintf(c.root, sizeof c.root, "%s", root().c_str());
    ASSERT_EQ(sysconf_save(&c), 0);
  }
  void TearDown() override { sysconf_reset_cache_for_test(); }

  std::string root() const { return home.path() + "/rec"; }
  std::string day(int channel, const std::string& date) const {
    return root() + "/record/chl" + std::to_string(channel) + "/" + date + "/";
  }
  // A recording of `size` bytes that takes no disk space.
  std::string add(int channel, const std::string& date, const std::string& name,
                  uint64_t size = 4096) {
    std::string dir = day(channel, date);
    fs::create_directories(dir);
    write_file(dir + "record.idx", {});
    std::string path = dir + name;
    write_file(path, {});
    fs::resize_file(path, size);
    return path;
  }
  QuotaPassInputs low_disk() const { return {root(), 100, 0, 1u << 30}; }

  TempHome home;
};

}  // namespace

TEST_F(RecordQuota, LowDiskDeletesTheOldestFileOverAllChannels) {
  std::string keep1 = add(0, "2024-03-02", "080000.mda");
  std::string oldest = add(3, "2024-03-01", "235959.mda");
  std::string keep2 = add(5, "2024-03-01", "235959.mda");  // same tail: lower channel wins
  std::string keep3 = add(3, "2024-03-01", "235960.mda");
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(oldest));
  for (const std::string& p : {keep1, keep2, keep3}) EXPECT_TRUE(fs::exists(p)) << p;
  // Exactly one file per pass.
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(keep2));
  EXPECT_TRUE(fs::exists(keep3));
}

TEST_F(RecordQuota, LimitsDecide) {
  struct Case { uint64_t free_mb, used_mb, quota_mb; bool deletes; };
  const Case cases[] = {
      {128, 20480, 20480, true},    // used = quota
      {128, 20479, 20480, false},   // one MiB below, free exactly at the limit
      {127, 0, 20480, true},        // low disk
      {UINT64_MAX, 20479, 20480, false},  // free space unknown: quota decides
      {500, 99999, 0, false},       // quota off
      {100, 99999, 0, true},        // quota off, but the disk is low
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.free_mb << " " << k.used_mb << " " << k.quota_mb);
    std::string f = add(1, "2024-01-01", "000000.mda");
    EXPECT_EQ(record_quota_pass_with({root(), k.free_mb, k.used_mb, k.quota_mb}), k.deletes ? 1 : 0);
    EXPECT_EQ(fs::exists(f), !k.deletes);
  }
}

// What a file takes on disk, in bytes, as the file system tells it.
uint64_t allocated_bytes(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return uint64_t(st.st_blocks) * 512;
}

// The recordings count what they take on disk, not their apparent size: a
// recording is mostly its reserved, never written index area.
TEST_F(RecordQuota, UsedSizeIsWhatTheRecordingsTakeOnDiskMeasuredFromTheRoot) {
  // A recording as the recorder leaves it: a header, a sparse index area,
  // 100 KiB of frames behind it.
  std::string recording = add(0, "2024-01-01", "000000.mda", 0);
  {
    std::FILE* f = std::fopen(recording.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> header(32, 1), frames(100 * 1024, 2);
    ASSERT_TRUE(platform::write_at(f, 0, header.data(), header.size()));
    ASSERT_TRUE(platform::write_at(f, 2592032, frames.data(), frames.size()));
    std::fclose(f);
  }
  std::string small = add(0, "2024-01-01", "000001.mda", 0);
  write_file(small, std::vector<uint8_t>(1023, 3));
  fs::create_directories(root() + "/record/.hidden");
  write_file(root() + "/record/.hidden/x", std::vector<uint8_t>(1 << 20, 4));
  uint64_t kb = 0;
  folder_size_kb(root() + "/record", &kb);
  const uint64_t expected = (allocated_bytes(recording) >> 10) + (allocated_bytes(small) >> 10) +
                            (allocated_bytes(day(0, "2024-01-01") + "record.idx") >> 10);
  EXPECT_EQ(kb, expected) << "dot folders are skipped";
  EXPECT_GE(kb, 100u);
  EXPECT_LT(kb, 200u) << "the sparse index area of " << fs::file_size(recording) << " bytes counted";

  // 20 GiB that take no disk space do not pass a 20 GB quota.
  add(2, "2024-01-02", "000000.mda", 20ull << 30);
  uint64_t used = 0, quota = 0;
  record_used_mb(&used);
  record_quota_mb(&quota);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(quota, 20480u);
  EXPECT_EQ(record_quota_pass_with({root(), UINT64_MAX, used, quota}), 0);
}

TEST_F(RecordQuota, QuotaOfZeroOrLessIsOff) {
  for (int q : {0, -5}) {
    SystemConfig c;
    sysconf_load(&c);
    c.quota_gb = q;
    sysconf_save(&c);
    uint64_t quota = 1;
    record_quota_mb(&quota);
    EXPECT_EQ(quota, 0u);
  }
}

TEST_F(RecordQuota, EmptyDayFoldersGoAndTheNextDaySupplies) {
  fs::create_directories(day(4, "2024-01-01"));
  write_file(day(4, "2024-01-01") + "record.idx", {});
  std::string next = add(4, "2024-01-02", "120000.mda");
  std::string path;
  testing::internal::CaptureStdout();
  ASSERT_EQ(oldest_file_of_channel(root(), 4, &path), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(path, next);
  EXPECT_FALSE(fs::exists(day(4, "2024-01-01")));
  EXPECT_NE(out.find("unlink file temp " + day(4, "2024-01-01") + "record.idx OK !\n"),
            std::string::npos);
  EXPECT_EQ(oldest_file_of_channel(root(), 16, &path), -1);
  EXPECT_EQ(oldest_file_of_channel(root(), 7, &path), -1) << "no folder";
}

TEST_F(RecordQuota, DayFoldersCreatedOutOfOrderStillGiveTheEarliest) {
  add(0, "2024-03-05", "000000.mda");
  add(0, "2024-02-10", "000000.mda");
  add(0, "2024-01-01", "101010.mda");
  add(0, "2024-01-01", "090000.mda");
  std::string path;
  ASSERT_EQ(oldest_file_of_channel(root(), 0, &path), 0);
  EXPECT_EQ(path, day(0, "2024-01-01") + "090000.mda");
}

TEST_F(RecordQuota, ForeignFilesAreNeverDeletedButKeepTheirFolder) {
  fs::create_directories(day(0, "2024-01-01"));
  write_file(day(0, "2024-01-01") + "notes.txt", {'x'});
  fs::create_directories(root() + "/record/chl0/holiday");
  write_file(root() + "/record/chl0/holiday/000000.mda", {'x'});
  std::string real = add(0, "2024-01-02", "000000.mda");
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(real));
  EXPECT_TRUE(fs::exists(day(0, "2024-01-01") + "notes.txt"));
  EXPECT_TRUE(fs::exists(root() + "/record/chl0/holiday/000000.mda"));
  EXPECT_EQ(record_quota_pass_with(low_disk()), 0) << "nothing of ours is left";
  EXPECT_FALSE(fs::exists(day(0, "2024-01-02"))) << "the emptied day folder goes";
  EXPECT_TRUE(fs::exists(day(0, "2024-01-01") + "notes.txt"));
}

// The open file is the oldest of its channel: the pass passes over it and
// the next-oldest file goes in the same pass; a channel whose only file is
// open does not hold up the others.
TEST_F(RecordQuota, AFileHeldOpenIsPassedOverAndTheNextOldestGoes) {
  std::string held = add(0, "2024-01-01", "000000.mda");
  std::string next = add(0, "2024-01-01", "000100.mda");
  std::string only = add(1, "2023-12-31", "230000.mda");  // older than all, open
  std::string other = add(2, "2024-01-02", "000000.mda");
  FILE* writer = platform::fopen_shared(held.c_str(), "ab");
  FILE* other_writer = platform::fopen_shared(only.c_str(), "ab");
  ASSERT_TRUE(writer && other_writer);
  testing::internal::CaptureStdout();
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(only));
  EXPECT_FALSE(fs::exists(next)) << "the next-oldest goes in the same pass";
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(other));

  // Only files in use are left: nothing goes, and that is said once.
  EXPECT_EQ(record_quota_pass_with(low_disk()), 0);
  EXPECT_EQ(record_quota_pass_with(low_disk()), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("unlink file  " + held), std::string::npos) << "a file in use is no error";
  size_t first = out.find("no recording can be deleted (2 in use)");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("no recording can be deleted", first + 1), std::string::npos) << out;

  fclose(writer);
  fclose(other_writer);
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(only));
}

// A tree the real recorder made: two channels over two days. The recorder's
// open file is never taken, and the oldest closed file goes first.
TEST_F(RecordQuota, RecordingsOfTheRealRecorderGoOldestFirst) {
  setenv("TZ", "UTC0", 1);
  tzset();
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  Recorder* ch0 = recorder_create(0, root().c_str(), &always);
  Recorder* ch2 = recorder_create(2, root().c_str(), &always);
  ASSERT_TRUE(ch0 && ch2);
  std::vector<uint8_t> frame(1000, 0x42);
  auto write = [&](Recorder* r) {
    r->write_frame(r->state, 0, 3, frame.data(), int(frame.size()),
                   platform::local_now().ms_of_day());
  };
  platform::set_test_clock(1704153605000LL);  // 2024-01-02 00:00:05 UTC
  write(ch2);                                  // chl2/2024-01-02/000005.mda
  platform::advance_test_clock(-86400000LL + 3600000LL);
  write(ch0);                                  // chl0/2024-01-01/010005.mda
  platform::advance_test_clock(47 * 3600000LL - 5000);  // 2024-01-03: both roll over
  for (int i = 0; i < 2; ++i) {  // the first frame after midnight only closes the old file
    write(ch0);
    write(ch2);
  }
  platform::clear_test_clock();

  std::string first = day(0, "2024-01-01") + "010005.mda";
  std::string second = day(2, "2024-01-02") + "000005.mda";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(record_quota_pass_with(low_disk()), 1);
  EXPECT_FALSE(fs::exists(second));
  // Only the files being written are left, and they stay while held open.
  EXPECT_EQ(record_quota_pass_with(low_disk()), 0);
  EXPECT_EQ(record_quota_pass_with(low_disk()), 0);
  EXPECT_TRUE(fs::exists(day(0, "2024-01-03") + "000000.mda"));
  EXPECT_TRUE(fs::exists(day(2, "2024-01-03") + "000000.mda"));
  ch0->destroy(ch0->state);
  ch2->destroy(ch2->state);
  std::free(ch0);
  std::free(ch2);
}

// The recording folder was moved on a disk that the earlier recordings keep
// nearly full: the oldest recording here still goes first, every pass, and
// one line per episode says what takes the room, naming the earlier folder.
TEST_F(RecordQuota, ADiskFilledByOthersIsToldOncePerEpisode) {
  const uint64_t disk = 100000, quota = 20480;
  auto pass = [&](const std::string& root, uint64_t free, uint64_t used) {
    return record_quota_pass_with({root, free, used, quota, disk});
  };
  const std::string earlier = home.path() + "/earlier";
  fs::create_directories(earlier + "/record/chl0/2024-01-01");
  write_file(earlier + "/record/chl0/2024-01-01/000000.mda", std::vector<uint8_t>(1 << 20, 1));
  pass(earlier, 5000, 1);  // recorded there, with room
  std::string oldest = add(0, "2024-01-02", "000000.mda");
  std::string next = add(0, "2024-01-02", "003000.mda");
  std::string newest = add(0, "2024-01-02", "010000.mda");

  testing::internal::CaptureStdout();
  EXPECT_EQ(pass(root(), 100, 512), 1);
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_EQ(pass(root(), 100, 512), 1);
  EXPECT_FALSE(fs::exists(next));
  EXPECT_EQ(pass(root(), 300, 512), 0) << "room for a while, but the disk is still nearly full";
  EXPECT_EQ(pass(root(), 100, 90000), 1) << "the recordings here take most of the disk: no line";
  EXPECT_FALSE(fs::exists(newest));
  newest = add(0, "2024-01-02", "010000.mda");
  EXPECT_EQ(pass(root(), 100, 512), 1) << "a new episode";
  pass(root(), 5000, 512);
  std::string out = testing::internal::GetCapturedStdout();

  const std::string line = "record quota: the disk is nearly full, not by this folder's recordings: 0.5 GB here, "
                           "0.1 GB free; only the newest recordings are kept (the earlier recording folder " +
                           earlier + " holds 0.0 GB of it)\n";
  size_t first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(line, first + 1), std::string::npos) << "the second episode\n" << out;
  size_t told = 0;
  for (size_t at = 0; (at = out.find("not by this folder's recordings", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 2u) << "once an episode\n" << out;
}

// The snapshot folder of a channel: the month calendar, the list of
// snapshots between two times and their files, the retention of the
// newest snapshots, the JPEG writer and the thumbnail converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/channel_runtime.h"
#include "capture/motion_detector.h"
#include "capture/snapshot_jpeg.h"
#include "capture/snapshot_list.h"
#include "capture/snapshot_thumbnail.h"
#include "tests/capture/motion_detector_support.h"

using namespace motion_test;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

namespace {

// Turns text into the byte vector that write_file takes and that read_file results are compared
// with.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A channel's snapshot folder in a temporary recording root.
class MotionSnapshotFolder : public ::testing::Test {
 protected:
  // Only channel 4's folder exists, so tests that use channels 9, 11 or 12 see a missing folder.
  void SetUp() override { fs::create_directories(folder()); }
  std::string snapshot_root() const { return root_.path() + "/md"; }
  // The trailing slash lets file names be appended directly.
  std::string folder() const { return snapshot_root() + "/ch4/"; }
  void put(const std::string& name, const std::string& content = "jpeg") {
    write_file(folder() + name, bytes(content));
  }
  // A picture and its thumbnail.
  void put_snapshot(const std::string& stamp, const std::string& content = "picture") {
    put(stamp + ".jpg", content);
    put(stamp + "_thumbnail.jpg", "thumb:" + content);
  }

  TempDir root_;
};

// ---- the month calendar ------------------------------------------------------

TEST_F(MotionSnapshotFolder, CalendarMarksTheDaysWithFiles) {
  // The files just outside March (29 February, 1 April) test both ends of the month; only days 1,
  // 15 and 31 must be marked.
  put_snapshot("20240229_235959");        // the month before
  put_snapshot("20240301_000000");        // first second of the month
  put("20240315_120000_thumbnail.jpg");   // any file counts
  put_snapshot("20240331_235959");        // last second of the month
  put_snapshot("20240401_000000");        // the month after
  put("notes.txt");
  fs::create_directories(folder() + "20240320_000000.jpg");  // a folder: passed over
  int32_t days[31];
  // Seven is neither 0 nor 1, so any day the call leaves unwritten fails the check below.
  std::fill(std::begin(days), std::end(days), 7);
  ASSERT_EQ(snapshot_month_calendar(snapshot_root().c_str(), 4, 2024, 3, days), 0);
  std::vector<int> marked;
  for (int d = 0; d < 31; ++d) {
    EXPECT_TRUE(days[d] == 0 || days[d] == 1);
    if (days[d]) marked.push_back(d + 1);
  }
  EXPECT_EQ(marked, (std::vector<int>{1, 15, 31}));

  std::fill(std::begin(days), std::end(days), 7);
  // Channel 9 has no folder, yet the call succeeds and clears all 31 days.
  ASSERT_EQ(snapshot_month_calendar(snapshot_root().c_str(), 9, 2024, 3, days), 0);
  for (int d = 0; d < 31; ++d) EXPECT_EQ(days[d], 0);  // no folder: an empty calendar
  EXPECT_EQ(snapshot_month_calendar(snapshot_root().c_str(), 4, 2024, 3, nullptr), -1);
  EXPECT_EQ(motion_month_calendar(nullptr, 2024, 3, days), -1);
}

// ---- the list between two times --------------------------------------------

TEST_F(MotionSnapshotFolder, ListHoldsThePicturesBetweenTheTimesInTimeOrder) {
  // Five snapshots around the range 10:00:01 to 11:00:00; only 100001, 103000 and 110000 fall
  // inside, so both ends are inclusive.
  for (const char* stamp : {"20240315_100000", "20240315_100001", "20240315_103000",
                            "20240315_110000", "20240315_110001"})
    put_snapshot(stamp, std::string("picture ") + stamp);
  // A name whose time part is not digits is skipped, not listed.
  put("20240315_1030xy.jpg");  // not a time
  // Without its thumbnail, 103000 is still listed: a picture alone is enough.
  fs::remove(folder() + "20240315_103000_thumbnail.jpg");

  SnapshotList* list = snapshot_list_open(snapshot_root().c_str(), 4,
                                          uint32_t(local_seconds(2024, 3, 15, 10, 0, 1)),
                                          uint32_t(local_seconds(2024, 3, 15, 11, 0, 0)));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, kSnapshotListCapacity);
  // The start is stored as milliseconds of the day: (36000 + 1) * 1000 = 36,001,000.
  EXPECT_EQ(list->start.ms_of_day, (10 * 3600 + 1) * 1000);
  EXPECT_EQ(list->end.day, 15);
  ASSERT_EQ(snapshot_list_count(list), 3);
  const char* expected[] = {"20240315_100001.jpg", "20240315_103000.jpg", "20240315_110000.jpg"};
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(list->entries[i].name, expected[i]);

  const SnapshotEntry& e = list->entries[1];
  EXPECT_EQ(e.channel, 4);
  EXPECT_EQ(std::vector<int>({e.year, e.month, e.day, e.hour, e.minute, e.second}),
            std::vector<int>({2024, 3, 15, 10, 30, 0}));
  // The size is that of the picture file (23 bytes), not of its thumbnail.
  EXPECT_EQ(e.size, int(std::string("picture 20240315_103000").size()));
  uint32_t time = 0;
  ASSERT_EQ(snapshot_list_time(list, 1, &time), 0);
  EXPECT_EQ(time, uint32_t(local_seconds(2024, 3, 15, 10, 30, 0)));
  // Index 3 equals the count, so it is out of range, as is -1.
  EXPECT_EQ(snapshot_list_time(list, 3, &time), -1);
  EXPECT_EQ(snapshot_list_time(list, -1, &time), -1);
  EXPECT_EQ(snapshot_list_time(list, 0, nullptr), -1);
  EXPECT_EQ(snapshot_list_time(nullptr, 0, &time), -1);
  EXPECT_EQ(snapshot_list_close(list), 0);
}

TEST_F(MotionSnapshotFolder, ReadGivesTheWholeFileOrNothing) {
  put_snapshot("20240315_100000", "the picture");
  put("20240315_100001.jpg", "no thumbnail");
  const uint32_t start = uint32_t(local_seconds(2024, 3, 15, 0, 0, 0));
  // A whole local day: 86399 is the last second of the range.
  SnapshotList* list = snapshot_list_open(snapshot_root().c_str(), 4, start, start + 86399);
  ASSERT_EQ(snapshot_list_count(list), 2);
  uint8_t buffer[64];
  struct Case {
    const char* what;
    const SnapshotList* list;
    int index, kind;
    uint32_t room;
    int result;
    std::string content;
  } cases[] = {
      {"picture", list, 0, kSnapshotPicture, sizeof(buffer), 0, "the picture"},
      {"exact room", list, 0, kSnapshotPicture, 11, 0, "the picture"},
      {"one byte short", list, 0, kSnapshotPicture, 10, -1, ""},
      {"thumbnail", list, 0, kSnapshotThumbnail, sizeof(buffer), 0, "thumb:the picture"},
      {"missing thumbnail", list, 1, kSnapshotThumbnail, sizeof(buffer), -1, ""},
      {"other kind", list, 0, 2, sizeof(buffer), -1, ""},
      {"index past the end", list, 2, kSnapshotPicture, sizeof(buffer), -1, ""},
      {"negative index", list, -1, kSnapshotPicture, sizeof(buffer), -1, ""},
      {"no list", nullptr, 0, kSnapshotPicture, sizeof(buffer), -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // size carries the room in and the bytes read out; an empty expected content means a failed
    // read sets it to 0.
    uint32_t size = c.room;
    EXPECT_EQ(snapshot_list_read(c.list, c.index, buffer, &size, c.kind), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.content);
  }
  uint32_t size = sizeof(buffer);
  // With no buffer the read fails and still zeroes the size.
  EXPECT_EQ(snapshot_list_read(list, 0, nullptr, &size, 0), -1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(snapshot_list_read(list, 0, buffer, nullptr, 0), -1);
  snapshot_list_close(list);
}

TEST_F(MotionSnapshotFolder, ListStopsAtItsCapacityAndMissingFolderIsEmpty) {
  for (int i = 0; i < kSnapshotListCapacity + 6; ++i) {
    char stamp[32];  // room for any hour, as the compiler reckons
    // File i is stamped i seconds after midnight, so name order is time order.
    std::snprintf(stamp, sizeof(stamp), "20240315_%02d%02d%02d", i / 3600, i / 60 % 60, i % 60);
    put(std::string(stamp) + ".jpg");
  }
  const uint32_t start = uint32_t(local_seconds(2024, 3, 15, 0, 0, 0));
  SnapshotList* list = snapshot_list_open(snapshot_root().c_str(), 4, start, start + 86399);
  ASSERT_EQ(snapshot_list_count(list), kSnapshotListCapacity);
  // The last kept entry is second 1023 (00:17:03 = 17 * 60 + 3); the six files after it are
  // dropped.
  EXPECT_STREQ(list->entries[kSnapshotListCapacity - 1].name, "20240315_001703.jpg");
  snapshot_list_close(list);

  // Channel 12 has no folder: the list still opens, with no entries.
  list = snapshot_list_open(snapshot_root().c_str(), 12, start, start + 86399);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(snapshot_list_count(list), 0);
  snapshot_list_close(list);
  EXPECT_EQ(snapshot_list_count(nullptr), 0);
}

// ---- retention -------------------------------------------------------------

// Fills the folder with `pairs` snapshots on successive days of 2023 (made
// newest first, so that only the name tells the oldest) and `orphans`
// pictures without thumbnails before them, then lets a detector take one
// snapshot in 2024.
class MotionRetention : public MotionSnapshotFolder {
 protected:
  // Pair i is named month 2 + i / 28, day 1 + i % 28 (i = 0 gives 20230201, i = 28 gives
  // 20230301). Writing from the highest i down makes file age the opposite of name order. Orphans
  // are named 2023010N, so they sort before every pair.
  void fill(int pairs, int orphans) {
    for (int i = pairs - 1; i >= 0; --i) {
      char stamp[32];  // room for any month, as the compiler reckons
      std::snprintf(stamp, sizeof(stamp), "2023%02d%02d_120000", 2 + i / 28, 1 + i % 28);
      put_snapshot(stamp);
    }
    for (int i = 0; i < orphans; ++i) put("2023010" + std::to_string(i + 1) + "_000000.jpg");
  }
  void take_snapshot() {
    // The clock fixes the new snapshot's name at 20240315_102030.
    TestClock clock(local_seconds(2024, 3, 15, 10, 20, 30));
    // The converter script exits with 1, so the thumbnail stays as the snapshot wrote it.
    ProgramFolder converter("exit 1");
    MotionConfig config{};
    config.mode = kScheduleAlways;
    MotionDetector* d = motion_detector_create(4, root_.path().c_str(), &config);
    ASSERT_NE(d, nullptr);
    // A dark picture primes and a bright one differs in every byte, so exactly one snapshot is
    // taken.
    std::vector<uint8_t> dark = yv12_picture(64, 48, 50), bright = yv12_picture(64, 48, 200);
    d->detect(d->state, 64, 48, dark.data(), int(dark.size()));
    d->detect(d->state, 64, 48, bright.data(), int(bright.size()));
    release_ops_object(d, &MotionDetector::destroy);
  }
  bool present(const std::string& name) { return fs::exists(folder() + name); }
};

TEST_F(MotionRetention, AtTheLimitNothingIsRemoved) {
  // 1000 pair files and one orphan; the snapshot's two files bring the count to 1003.
  fill(500, 1);  // 1001 files
  take_snapshot();
  EXPECT_EQ(QueryMDFileNum(snapshot_root().c_str(), 4), 1003);
  EXPECT_TRUE(present("20230101_000000.jpg"));
  EXPECT_TRUE(present("20240315_102030.jpg"));
}

TEST_F(MotionRetention, AboveTheLimitTheOldestSnapshotGoesWithItsThumbnail) {
  // 1002 files plus the snapshot's two make 1004; removing the oldest pair (20230201) leaves 1002.
  fill(501, 0);  // 1002 files
  take_snapshot();
  EXPECT_FALSE(present("20230201_120000.jpg"));
  EXPECT_FALSE(present("20230201_120000_thumbnail.jpg"));
  EXPECT_TRUE(present("20230202_120000.jpg"));
  EXPECT_TRUE(present("20240315_102030.jpg"));
  EXPECT_TRUE(present("20240315_102030_thumbnail.jpg"));
  EXPECT_EQ(QueryMDFileNum(snapshot_root().c_str(), 4), 1002);
}

TEST_F(MotionRetention, StillAboveAfterOneRemovalASecondGoes) {
  // 1002 pair files and two orphans make 1004; with the snapshot, 1006. Both orphans (one file
  // each) go, leaving 1004, and the oldest pair stays.
  fill(501, 2);  // 1004 files, the two oldest without thumbnails
  take_snapshot();
  EXPECT_FALSE(present("20230101_000000.jpg"));
  EXPECT_FALSE(present("20230102_000000.jpg"));
  EXPECT_TRUE(present("20230201_120000.jpg"));
  EXPECT_EQ(QueryMDFileNum(snapshot_root().c_str(), 4), 1004);
}

TEST_F(MotionRetention, NothingToRemoveInAnEmptyOrMissingFolder) {
  // The empty channel 4 folder and the missing channel 11 folder both report nothing removed.
  EXPECT_EQ(RemoveTheOldestMDFile(snapshot_root().c_str(), 4), -1);
  EXPECT_EQ(RemoveTheOldestMDFile(snapshot_root().c_str(), 11), -1);
  EXPECT_EQ(QueryMDFileNum(snapshot_root().c_str(), 11), 0);
}

// ---- the JPEG writer -------------------------------------------------------

TEST(MotionJpeg, WriteFailuresComeBackAsErrors) {
  std::vector<uint8_t> picture = yv12_picture(64, 48, 128);
  auto rgb = yv12_to_rgb24(64, 48, picture.data(), int(picture.size()));
  ASSERT_NE(rgb, nullptr);
  TempDir dir;
  // The directory "missing" does not exist, so opening the file fails.
  EXPECT_EQ(write_snapshot_jpeg((dir.path() + "/missing/a.jpg").c_str(), rgb.get(), 64, 48), -1);
  // On /dev/full every write fails with a no-space error, so the writer's error path is tested
  // without filling a disk.
  if (fs::exists("/dev/full")) {  // every write fails as on a full disk
    EXPECT_EQ(write_snapshot_jpeg("/dev/full", rgb.get(), 64, 48), -1);
  }
  // A height of 0 is refused before anything is written.
  EXPECT_EQ(write_snapshot_jpeg(dir.file("a.jpg").c_str(), rgb.get(), 64, 0), -1);
  ASSERT_EQ(write_snapshot_jpeg(dir.file("a.jpg").c_str(), rgb.get(), 64, 48), 0);
  // Decoding the file back checks that the written JPEG is valid and has the stated size.
  DecodedJpeg jpeg = read_jpeg(dir.file("a.jpg"));
  ASSERT_TRUE(jpeg.ok);
  EXPECT_EQ(jpeg.width, 64);
  EXPECT_EQ(jpeg.height, 48);
}

TEST(MotionJpeg, ColourConversion) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r, g, b;
  } cases[] = {{81, 90, 240, 254, 0, 0},   {16, 128, 128, 0, 0, 0},
               {235, 128, 128, 254, 254, 254}, {126, 128, 128, 128, 128, 128},
               {145, 54, 34, 0, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
    // A 4x2 picture has 8 luma bytes, then 2 V and 2 U bytes: 12 in all.
    std::vector<uint8_t> picture = yv12_picture(4, 2, c.y, c.u, c.v);
    auto rgb = yv12_to_rgb24(4, 2, picture.data(), int(picture.size()));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
  std::vector<uint8_t> picture = yv12_picture(4, 2, 16);
  // One byte short of the 12 is refused, and so is a width of 3 with the same buffer.
  EXPECT_EQ(yv12_to_rgb24(4, 2, picture.data(), int(picture.size()) - 1), nullptr);
  EXPECT_EQ(yv12_to_rgb24(3, 2, picture.data(), int(picture.size())), nullptr);
}

// ---- the thumbnail converter -----------------------------------------------

class MotionThumbnail : public ::testing::Test {
 protected:
  // A 640x480 picture with a full-size copy as its thumbnail, as a snapshot
  // leaves them before the converter runs; in a folder whose name holds a
  // space and a double quote.
  void SetUp() override {
    // The space and double quote in the path check that the converter gets the path as one
    // unaltered argument.
    folder_ = dir_.path() + "/md \"x\"/ch0/";
    fs::create_directories(folder_);
    picture_ = folder_ + "20240315_102030.jpg";
    std::vector<uint8_t> yv12 = yv12_picture(640, 480, 120, 100, 160);
    auto rgb = yv12_to_rgb24(640, 480, yv12.data(), int(yv12.size()));
    ASSERT_EQ(write_snapshot_jpeg(picture_.c_str(), rgb.get(), 640, 480), 0);
    // The thumbnail starts as a full-size copy of the picture, as a snapshot leaves it.
    ASSERT_EQ(write_snapshot_jpeg(thumbnail().c_str(), rgb.get(), 640, 480), 0);
  }
  std::string thumbnail() const { return folder_ + "20240315_102030_thumbnail.jpg"; }
  std::vector<std::string> names() const { return folder_names(folder_); }
  // After a failure the thumbnail must still equal the picture, and no partial output file may
  // remain.
  void expect_thumbnail_left_full_size() {
    EXPECT_EQ(read_file(thumbnail()), read_file(picture_));
    EXPECT_EQ(names(), (std::vector<std::string>{"20240315_102030.jpg",
                                                 "20240315_102030_thumbnail.jpg"}));
  }

  TempDir dir_;
  std::string folder_, picture_;
};

TEST_F(MotionThumbnail, RealConverterMakes320x240) {
  // An empty program folder has no ffmpeg, so the plain name is looked up on PATH; this test needs
  // ffmpeg installed.
  ProgramFolder none_beside_the_program;
  EXPECT_EQ(thumbnail_converter_program(), "ffmpeg");
  ASSERT_EQ(make_snapshot_thumbnail(picture_, 30000), 0);
  DecodedJpeg jpeg = read_jpeg(thumbnail());
  ASSERT_TRUE(jpeg.ok);
  EXPECT_EQ(jpeg.width, 320);
  EXPECT_EQ(jpeg.height, 240);
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(MotionThumbnail, ConverterBesideTheProgramGetsTheArgumentsAsTheyAre) {
  const std::string args_file = dir_.file("args");
  // The script writes each argument on its own line to args_file, finds the last argument with the
  // loop and writes "small" there.
  ProgramFolder beside("printf '%s\\n' \"$@\" > '" + args_file +
                       "'\nfor last; do :; done\nprintf small > \"$last\"");
  EXPECT_EQ(thumbnail_converter_program(), std::string(program_folder) + "/ffmpeg");
  ASSERT_EQ(make_snapshot_thumbnail(picture_, 30000), 0);
  const std::string part = folder_ + "20240315_102030_thumbnail.part.jpg";
  // The converter writes to a ".part.jpg" file. The thumbnail then holds "small" and only two
  // names remain, so the part file has replaced the thumbnail.
  EXPECT_EQ(read_file(args_file),
            bytes("-y\n-i\n" + picture_ + "\n-vf\nscale=320:240\n" + part + "\n"));
  EXPECT_EQ(read_file(thumbnail()), bytes("small"));
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(MotionThumbnail, FailuresLeaveTheFullSizeThumbnail) {
  struct Case {
    const char* what;
    std::string script;
    int timeout_ms;
  } cases[] = {
      {"fails half way", "for last; do :; done\nprintf half > \"$last\"\nexit 1", 30000},
      {"succeeds without output", "exit 0", 30000},
      {"overruns", "exec sleep 10", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case installs its own script; the ProgramFolder's destructor clears the program folder
    // at the end of the iteration.
    ProgramFolder beside(c.script);
    EXPECT_EQ(make_snapshot_thumbnail(picture_, c.timeout_ms), -1);
    expect_thumbnail_left_full_size();
  }
}

TEST_F(MotionThumbnail, MissingConverterLeavesTheFullSizeThumbnail) {
  ProgramFolder none_beside_the_program;
  TempDir empty_path;
  const char* old_path = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer from getenv. PATH is restored
  // right after the call, before any check.
  std::string saved = old_path ? old_path : "";
  setenv("PATH", empty_path.path().c_str(), 1);
  int result = make_snapshot_thumbnail(picture_, 30000);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(result, -1);
  expect_thumbnail_left_full_size();
}

}  // namespace

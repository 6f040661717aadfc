/*
 * Tests the platform base layer against a real scratch disk and process: Win32-style path, file,
 * clock, codec, process and message-box calls, plus the log file. Each file test works in a
 * TempDir or TempHome, so the disk outside it is left alone. A test that changes shared process
 * state puts it back before it ends: the clock test clears the test clock, the descriptor test
 * restores the old limit, and the message-box test removes its handler.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/avrecord_log.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/message_box.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/text_codec.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

// Every backslash becomes a slash, and join_path puts exactly one slash between the parts whether
// or not the first part already ends in one.
TEST(Paths, BackslashIsASeparator) {
  EXPECT_EQ(platform::to_native_path("a\\b/c\\d.ini"), "a/b/c/d.ini");
  EXPECT_EQ(platform::join_path("a/", "b"), "a/b");
  EXPECT_EQ(platform::join_path("a", "b"), "a/b");
}

// Three steps of preference in turn: with neither folder nor config, the home itself; then
// Documents once it exists; then the user-dirs entry, which wins over Documents as soon as it is
// written.
TEST(Paths, DocumentsFolderFollowsXdgThenDocumentsThenHome) {
  TempHome home;
  EXPECT_EQ(platform::documents_folder(), home.path());
  std::filesystem::create_directories(home.path() + "/Documents");
  EXPECT_EQ(platform::documents_folder(), home.path() + "/Documents");
  std::filesystem::create_directories(home.path() + "/Dokumente");
  // The parser has to skip the '#' line, strip the quotes and expand $HOME for this value to
  // resolve to the Dokumente folder.
  std::ofstream(home.path() + "/.config/user-dirs.dirs")
      << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(platform::documents_folder(), home.path() + "/Dokumente");
}

// The folders are made out of name order, so the sorted result proves the listing sorts. A count
// of 4 means "." and ".." are not returned.
TEST(Files, ListingIsSortedByNameAndSkipsDots) {
  TempDir dir;
  for (const char* name : {"2024-03-05", "2024-01-01", "2024-02-10"})
    std::filesystem::create_directory(dir.file(name));
  write_file(dir.file("record.idx"), {1, 2, 3});
  bool ok = false;
  auto entries = platform::list_directory(dir.path(), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "2024-01-01");
  EXPECT_EQ(entries[1].name, "2024-02-10");
  EXPECT_EQ(entries[2].name, "2024-03-05");
  EXPECT_EQ(entries[3].name, "record.idx");
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_FALSE(entries[3].is_dir);
  EXPECT_EQ(entries[3].size, 3u);
  // A directory that does not exist is reported through ok, not by an exception.
  platform::list_directory(dir.file("missing"), &ok);
  EXPECT_FALSE(ok);
}

// A link to a directory counts as a non-directory, so a walk over the listing never descends
// through it; "link" sorts before "real".
TEST(Files, ListingDoesNotFollowLinks) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
  auto entries = platform::list_directory(dir.path());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "link");
  EXPECT_FALSE(entries[0].is_dir);
}

TEST(Files, AnOpenFileCannotBeDeletedUntilClosed) {
  TempDir dir;
  std::string path = dir.file("100000.mda");
  FILE* writer = platform::fopen_shared(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  FILE* reader = platform::fopen_shared(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);

  // While any shared handle is open, deletion fails with a sharing violation, as on Windows.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  fclose(writer);
  // The lock is held per open handle: closing the writer alone is not enough.
  EXPECT_FALSE(DeleteFileA(path.c_str())) << "a reader still holds it";
  fclose(reader);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_FALSE(PathFileExistsA(path.c_str()));
  // A second delete tells "gone" apart from "busy" by its error code.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, CreatedFilesAndFoldersArePrivate) {
  TempDir dir;
  std::string folder = dir.file("Tarnwick");
  // A second CreateDirectoryA on the same folder fails with ERROR_ALREADY_EXISTS, and a backslash
  // path to it still reads as a directory.
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(PathIsDirectoryA((dir.path() + "\\Tarnwick").c_str()));
  FILE* f = platform::fopen_shared((folder + "/sys.conf").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  namespace fs = std::filesystem;
  // New folders get owner-only access and new files owner read and write only, whatever the
  // process umask would give.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder + "/sys.conf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Files, FreeSpaceAsksTheNearestExistingParent) {
  TempDir dir;
  uint64_t free_here = 0, free_below = 0;
  ASSERT_TRUE(platform::disk_free_bytes(dir.path(), &free_here));
  // The path is not made yet, so the free space comes from the nearest existing parent. The 64 MiB
  // tolerance allows for other writes to the disk between the two calls.
  ASSERT_TRUE(platform::disk_free_bytes(dir.file("not/yet/made"), &free_below));
  EXPECT_GT(free_here, 0u);
  EXPECT_NEAR(double(free_here), double(free_below), 64.0 * 1024 * 1024);
}

TEST(Clock, TestClockDrivesLocalTimeAndTicks) {
  // With UTC as the zone, local time equals the test clock's epoch milliseconds, so the expected
  // fields do not depend on the machine's zone.
  setenv("TZ", "UTC0", 1);
  tzset();
  // 2024-02-29 23:59:59.750 UTC, a Thursday.
  platform::set_test_clock(1709251199750LL);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wMilliseconds, 750);
  DWORD tick = GetTickCount();
  // 750 ms + 500 ms = 1250 ms, which carries past midnight into the next day and month, leaving
  // 250 ms of day. The tick count moves by exactly the same 500.
  platform::advance_test_clock(500);
  EXPECT_EQ(GetTickCount() - tick, 500u);
  platform::LocalTime t = platform::local_now();
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.ms_of_day(), 250u);
  // Later tests then run on the real clock again.
  platform::clear_test_clock();
  EXPECT_FALSE(platform::test_clock_active());
}

TEST(TextCodec, GbkRoundTripsChineseAndMarksBadBytes) {
  const std::string utf8 = reinterpret_cast<const char*>(u8"摄像头 1");
  std::string gbk = platform::utf8_to_gbk(utf8);
  EXPECT_EQ(gbk, std::string("\xC9\xE3\xCF\xF1\xCD\xB7 1"));
  EXPECT_EQ(platform::gbk_to_utf8(gbk), utf8);
  // A byte that starts no GBK character comes out as '?' rather than being dropped.
  EXPECT_EQ(platform::gbk_to_utf8(std::string("ab\xFF")), "ab?");
}

// A character the other code lacks, or a broken one, is one '?' whatever
// its length in bytes; only a text that converts whole is exact.
TEST(TextCodec, EachUnconvertibleCharacterIsOneQuestionMark) {
  // u8 literals are char8_t arrays in C++20, so each one is reinterpreted into a plain
  // std::string.
  auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  struct Case {
    const char* what;
    std::string utf8;
    std::string gbk;
  } cases[] = {
      {"two-byte letter GBK lacks", utf8(u8"Ü1"), "?1"},
      {"four-byte emoji", utf8(u8"a😀b"), "a?b"},
      {"three-byte character GBK lacks, then Chinese", utf8(u8"₩像"), "?\xCF\xF1"},
      {"stray continuation bytes", "x\x80\x80y", "x??y"},
      {"character cut off at the end", utf8(u8"ab像").substr(0, 4), "ab?"},
  };
  // For each case the lossy form puts one '?' per bad character, and the exact form fails without
  // touching its output.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::utf8_to_gbk(c.utf8), c.gbk) << c.what;
    std::string exact = "untouched";
    EXPECT_FALSE(platform::utf8_to_gbk_exact(c.utf8, &exact)) << c.what;
    EXPECT_EQ(exact, "untouched") << c.what;
  }
  std::string exact;
  EXPECT_TRUE(platform::utf8_to_gbk_exact(utf8(u8"/data/录像2"), &exact));
  EXPECT_EQ(exact, "/data/\xC2\xBC\xCF\xF1" "2");
  // Each broken or unassigned GBK sequence also decodes to a single '?'.
  EXPECT_EQ(platform::gbk_to_utf8("\xA1 a"), "? a") << "a lead byte without its trail byte";
  EXPECT_EQ(platform::gbk_to_utf8("\xFE\xFE" "a"), "?a") << "an unassigned GBK pair is one character";
  EXPECT_EQ(platform::gbk_to_utf8("a\xCF"), "a?") << "a lead byte cut off at the end";
}

// Typed text keeps a mark where a letter GBK lacks was lost: it shows as
// one '?', and the text no longer converts exactly, while a typed '?' does.
TEST(TextCodec, TypedLettersGbkLacksLeaveAMarkThatShowsAsAQuestionMark) {
  auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  // typed_utf8_to_gbk puts kLostCharacterGbk for each character GBK lacks, whatever its UTF-8
  // length. That mark shows as '?' but keeps gbk_converts_exactly false, while a real typed '?'
  // converts exactly.
  const std::string typed = platform::typed_utf8_to_gbk(utf8(u8"mañana😀像"));
  EXPECT_EQ(typed, std::string("ma") + platform::kLostCharacterGbk + "ana" + platform::kLostCharacterGbk + "\xCF\xF1");
  EXPECT_EQ(platform::gbk_to_utf8(typed), utf8(u8"ma?ana?像"));
  EXPECT_FALSE(platform::gbk_converts_exactly(typed));
  EXPECT_TRUE(platform::gbk_converts_exactly(platform::typed_utf8_to_gbk(utf8(u8"what?像"))));
  // Text that GBK can hold in full converts the same way through either function.
  EXPECT_EQ(platform::typed_utf8_to_gbk(utf8(u8"录像 1")), platform::utf8_to_gbk(utf8(u8"录像 1")));
  EXPECT_FALSE(platform::gbk_converts_exactly("ab\xFF")) << "a broken sequence";
}

TEST(TextCodec, SourceLiteralsAreCompiledToGbk) {
  // Narrow literals in this source hold GBK bytes, which is why they compare equal to the escaped
  // form.
  EXPECT_EQ(std::string("摄像头"), std::string("\xC9\xE3\xCF\xF1\xCD\xB7"));
}

TEST(Process, RunsWithArgumentVectorAndTimeOut) {
  std::string out;
  // Arguments go as a vector with no shell parsing: under sh -c the third element becomes $0
  // whole, space and semicolon included.
  EXPECT_EQ(platform::run_program("/bin/sh", {"-c", "printf '%s' \"$0\"", "a b;c"}, 5000, &out), 0);
  EXPECT_EQ(out, "a b;c");
  EXPECT_EQ(platform::run_program("/bin/sh", {"-c", "exit 3"}, 5000), 3);
  // A 100 ms limit on a 5 s sleep gives kProcessTimedOut instead of the exit code. A program that
  // cannot start gives kProcessStartFailed.
  EXPECT_EQ(platform::run_program("/bin/sleep", {"5"}, 100), platform::kProcessTimedOut);
  EXPECT_EQ(platform::run_program("/no/such/program", {}, 1000), platform::kProcessStartFailed);
}

// A flood of viewers must not run the server out of descriptors at the
// usual soft limit: the program takes all the system allows it.
TEST(Process, OpenFileLimitIsRaisedToTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  // The soft limit is first lowered to 256 (or to the hard limit if that is smaller), so the raise
  // is visible even where the limit already sits at the hard limit.
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  platform::raise_open_file_limit();
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  // Puts back the caller's limits for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &before);
}

TEST(MessageBox, SeamRecordsWhatWouldBeShown) {
  std::vector<std::string> shown;
  // The handler's return value becomes the return value of show_message_box.
  platform::set_message_box_handler([&](const char* text, const char*, unsigned) {
    shown.push_back(text);
    return IDNO;
  });
  EXPECT_EQ(platform::show_message_box("开启通道失败!\n", "", MB_YESNO), IDNO);
  platform::set_message_box_handler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "开启通道失败!\n");
  // With the handler cleared, an MB_OK box returns IDOK.
  EXPECT_EQ(platform::show_message_box("x", "", MB_OK), IDOK);
}

TEST(AvrecordLog, LinesGoToTheLogFileWithTheirPrefix) {
  TempDir dir;
  std::string path = dir.file("av.log");
  write_file(path, {'o', 'l', 'd'});
  // Opening the log moves an existing file to ".old" and starts the new one with a "start:" line.
  ASSERT_EQ(avrecord_log_open(path.c_str()), 0);
  avrecord_log("fps=%d\n", 15);
  avrecord_log_info("%s", std::string(600, 'x').c_str());
  avrecord_log_close();
  std::string text;
  for (uint8_t b : read_file(path)) text += char(b);
  EXPECT_EQ(text.rfind("start:", 0), 0u);
  EXPECT_NE(text.find("avrecord:fps=15\n"), std::string::npos);
  // An info line of 600 characters is cut to 511 and gets no newline of its own, so the "stop:"
  // written on close follows it directly.
  EXPECT_NE(text.find("info:" + std::string(511, 'x') + "stop:"), std::string::npos);
  EXPECT_EQ(read_file(path + ".old"), std::vector<uint8_t>({'o', 'l', 'd'}));
}

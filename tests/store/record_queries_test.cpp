// The calendar, span and file-list queries over recordings the real
// Recorder made under the test clock, and over hand-written day folders
// for exact gaps and damaged indexes.
#include "store/record_queries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "store/playback.h"
#include "tests/store/record_queries_fixture.h"
#include "tests/support/temp_dir.h"

using namespace record_fixture;
using testing_support::TempDir;

namespace {

// Follows next until the null end, copying each node's start and end; a null list gives an empty
// vector. The list is only read here, and the caller frees it.
std::vector<std::pair<uint32_t, uint32_t>> spans_of(SpanNode* list) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (SpanNode* n = list; n; n = n->next) out.emplace_back(n->start_ms, n->end_ms);
  return out;
}

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

// Each test starts from the recordings of record_two_days on channel 2 in a fresh temporary
// folder. dir is declared before recording, so its path exists when the recorder is made; on
// teardown recording goes first, destroying the recorder and clearing the test clock.
class RecordQueries : public ::testing::Test {
 protected:
  // The recorder takes its day folders and file names from local time, while epoch_of sets the
  // clock in UTC; with TZ set to UTC both give the same day and time.
  static void SetUpTestSuite() { use_utc(); }
  void SetUp() override {
    record_two_days(recording);
    ASSERT_NE(recording.recorder, nullptr);
  }

  // count starts at -1, so a query that never writes it fails the comparison with the list length;
  // the list is freed with the recorder's own spans_free after being copied.
  Spans day_spans(int year, int month, int day) {
    int32_t count = -1;
    SpanNode* list = r()->day_spans(r()->state, year, month, day, &count);
    Spans out = spans_of(list);
    EXPECT_EQ(count, int32_t(out.size()));
    r()->spans_free(list);
    return out;
  }

  // The buffer always has at least one element, so data() points at storage even for a capacity of
  // zero or less. The result is cut to the count the query reports, and rc is the return value the
  // call must give.
  std::vector<RecordFileInfo> list(RecordSearchRequest q, int capacity = 1024, int rc = 0) {
    std::vector<RecordFileInfo> files(size_t(capacity > 0 ? capacity : 1));
    int32_t count = -1;
    EXPECT_EQ(rc, r()->list_files(r()->state, &q, files.data(), capacity, &count));
    files.resize(size_t(count));
    return files;
  }

  static std::vector<std::string> names(const std::vector<RecordFileInfo>& files) {
    std::vector<std::string> out;
    for (const RecordFileInfo& f : files) out.emplace_back(f.name);
    return out;
  }

  Recorder* r() { return recording.recorder; }
  // The trailing slash lets file names be appended directly.
  std::string day1() const { return day_folder(dir.path(), "2024-01-01"); }

  TempDir dir;
  Recording recording{dir.path(), kChannel};
};

// Filling with 7 exposes any day the query leaves unwritten. In January only the 1st and 2nd have
// folders; in February even days 30 and 31 must read 0, so all 31 entries are written.
TEST_F(RecordQueries, MonthDaysMarkTheDaysWithAnIndex) {
  int32_t days[31];
  std::fill(std::begin(days), std::end(days), 7);
  ASSERT_EQ(0, r()->month_days(r()->state, 2024, 1, days));
  for (int i = 0; i < 31; ++i) EXPECT_EQ(days[i], i < 2 ? 1 : 0) << "day " << i + 1;

  ASSERT_EQ(0, r()->month_days(r()->state, 2024, 2, days));
  for (int i = 0; i < 31; ++i) EXPECT_EQ(days[i], 0);

  // Each refused call returns -1 and prints the error line once, giving two lines.
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, r()->month_days(nullptr, 2024, 1, days));
  EXPECT_EQ(-1, r()->month_days(r()->state, 2024, 1, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "parameter is error !!!\nparameter is error !!!\n");
}

TEST_F(RecordQueries, DaySpansFollowTheRecordedRuns) {
  // The second file begins in the second the first one closed: one run.
  EXPECT_EQ(day_spans(2024, 1, 1), (Spans{{ms_of(10, 0, 0), ms_of(10, 45, 0)},
                                          {ms_of(11, 0, 0), ms_of(11, 10, 0)}}));
  EXPECT_EQ(day_spans(2024, 1, 2), (Spans{{ms_of(8, 0, 0), ms_of(8, 5, 0)}}));
  // A day with no folder gives a null list and a count of 0.
  EXPECT_EQ(day_spans(2024, 1, 3), Spans{});
}

TEST_F(RecordQueries, FileListOfOneDayTestsOnlyTheStart) {
  // The 10:00 file runs past 10:20 and is listed; the 10:30 one is not.
  std::vector<RecordFileInfo> files =
      list({2024, 1, 1, ms_of(10, 0, 0), 2024, 1, 1, ms_of(10, 20, 0)});
  ASSERT_EQ(names(files), std::vector<std::string>{"100000.mda"});
  const RecordFileInfo& f = files[0];
  EXPECT_EQ(f.channel, kChannel);
  EXPECT_EQ(f.year, 2024);
  EXPECT_EQ(f.month, 1);
  EXPECT_EQ(f.day, 1);
  EXPECT_EQ(f.start_ms, ms_of(10, 0, 0));
  // The first file's last tick is 10:29:59, because the 10:30:00 tick opened 103000.mda; end_ms is
  // that last frame time, not start plus thirty minutes.
  EXPECT_EQ(f.end_ms, ms_of(10, 29, 59));
  EXPECT_EQ(int64_t(f.size), platform::file_size(day1() + "100000.mda"));
  // Frames follow the data offset, so any recorded file is larger than it.
  EXPECT_GT(f.size, kFrameDataOffset);

  // A window that begins inside a file does not list it.
  EXPECT_EQ(names(list({2024, 1, 1, ms_of(10, 15, 0), 2024, 1, 1, ms_of(11, 0, 0)})),
            (std::vector<std::string>{"103000.mda", "110000.mda"}));
}

TEST_F(RecordQueries, FileListOverSeveralDays) {
  // First day: from 10:40 on; last day: up to 08:00:00 (its start counts).
  std::vector<RecordFileInfo> files =
      list({2024, 1, 1, ms_of(10, 40, 0), 2024, 1, 2, ms_of(8, 0, 0)});
  // The 10:00 and 10:30 files start before 10:40 and are left out; 080000.mda starts at exactly
  // 08:00:00 and is kept, and its end is its last tick at 08:05:00.
  ASSERT_EQ(names(files), (std::vector<std::string>{"110000.mda", "080000.mda"}));
  EXPECT_EQ(files[1].day, 2);
  EXPECT_EQ(files[1].end_ms, ms_of(8, 5, 0));

  // Days between the first and the last give every file.
  EXPECT_EQ(list({2023, 12, 31, ms_of(23, 0, 0), 2024, 1, 3, 0}).size(), 4u);
  // The capacity cuts the list.
  EXPECT_EQ(names(list({2024, 1, 1, 0, 2024, 1, 2, ms_of(23, 0, 0)}, 2)),
            (std::vector<std::string>{"100000.mda", "103000.mda"}));
}

TEST_F(RecordQueries, FileListRefusals) {
  // Inverted ranges.
  EXPECT_TRUE(list({2024, 1, 2, 0, 2024, 1, 1, ms_of(23, 0, 0)}, 8, -1).empty());
  EXPECT_TRUE(list({2024, 1, 1, ms_of(11, 0, 0), 2024, 1, 1, ms_of(10, 0, 0)}, 8, -1).empty());
  // A channel that never recorded has no folder to list.
  Recording other(dir.path(), 9);
  RecordSearchRequest q{2024, 1, 1, 0, 2024, 1, 1, ms_of(23, 0, 0)};
  RecordFileInfo files[4];
  int32_t count = -1;
  // Channel 9 made a recorder but never recorded, so it has no folder: -1, with count still set to
  // 0.
  EXPECT_EQ(-1, other.recorder->list_files(other.recorder->state, &q, files, 4, &count));
  EXPECT_EQ(count, 0);
}

TEST_F(RecordQueries, MissingFilesAreSkippedEverywhere) {
  // The index still names the deleted file, but spans and lists drop its 11:00 run.
  ASSERT_TRUE(DeleteFileA((day1() + "110000.mda").c_str()));
  EXPECT_EQ(day_spans(2024, 1, 1), (Spans{{ms_of(10, 0, 0), ms_of(10, 45, 0)}}));
  EXPECT_EQ(names(list({2024, 1, 1, 0, 2024, 1, 1, ms_of(23, 0, 0)})),
            (std::vector<std::string>{"100000.mda", "103000.mda"}));
}

// A power cut or a kill in the middle of an append leaves a torn last
// entry; the whole entries before it still give the day, also once nothing
// more is recorded in it.
TEST_F(RecordQueries, ATornLastIndexEntryIsPassedOverAndTheDayStaysVisible) {
  const std::string index_path = day1() + "record.idx";
  const std::vector<uint8_t> whole = testing_support::read_file(index_path);
  // Three entries of 28 bytes each, one for each file of the first day.
  ASSERT_EQ(whole.size(), 3u * 28);
  struct Case {
    const char* what;
    size_t keep;  // bytes of the whole index kept
    std::vector<uint8_t> torn;
    Spans spans;
    std::vector<std::string> files;
  } cases[] = {
      {"a partial entry behind the last", whole.size(), {'t', 'o', 'r', 'n'},
       {{ms_of(10, 0, 0), ms_of(10, 45, 0)}, {ms_of(11, 0, 0), ms_of(11, 10, 0)}},
       {"100000.mda", "103000.mda", "110000.mda"}},
      {"the last entry cut short", whole.size() - 10, {},
       {{ms_of(10, 0, 0), ms_of(10, 45, 0)}},
       {"100000.mda", "103000.mda"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Case one keeps all 84 bytes and adds 4, so the three whole entries stay. Case two keeps 74
    // bytes, which is two whole entries (56) plus 18 bytes of the third, so the 11:00 file is
    // dropped.
    std::vector<uint8_t> torn(whole.begin(), whole.begin() + long(c.keep));
    torn.insert(torn.end(), c.torn.begin(), c.torn.end());
    testing_support::write_file(index_path, torn);

    // Each read of the torn index prints the length error, so the output is captured and checked
    // below.
    testing::internal::CaptureStdout();
    EXPECT_EQ(day_spans(2024, 1, 1), c.spans);
    EXPECT_EQ(names(list({2024, 1, 1, 0, 2024, 1, 1, ms_of(23, 0, 0)})), c.files);
    PlaybackTimeRequest q{2024, 1, 1, ms_of(9, 0, 0), ms_of(12, 0, 0)};
    PlaybackHandle* h = r()->open_by_time(r()->state, &q, kStreamMain, 1);
    ASSERT_NE(h, nullptr);
    // Playback from 09:00 to 12:00 opens exactly the files that have whole entries.
    EXPECT_EQ(h->entry_count, int32_t(c.files.size()));
    playback_close(h);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("filelen is error!!!\n"), std::string::npos);
    int32_t days[31];
    r()->month_days(r()->state, 2024, 1, days);
    EXPECT_EQ(days[0], 1);
  }
}

TEST_F(RecordQueries, EmptyIndexGivesNothing) {
  std::string folder = day_folder(dir.path(), "2024-01-05");
  // Creates the folder and a zero-length record.idx.
  write_day(folder, {});
  EXPECT_EQ(day_spans(2024, 1, 5), Spans{});
  EXPECT_TRUE(list({2024, 1, 5, 0, 2024, 1, 5, ms_of(23, 59, 59)}).empty());
}

// Runs of recording from hand-written indexes: where a gap splits a run.
TEST(DaySpans, GapsBelowFiveSecondsMerge) {
  // These tests use no fixture, so the time zone is set here.
  use_utc();
  struct Case {
    const char* what;
    std::vector<FixtureFile> files;
    Spans spans;
  };
  // Thirty minutes in milliseconds.
  const uint32_t half_hour = 1800000;
  // The first file ends at 10:30:00. A gap of 3 s merges, giving 10:00:00–11:00:03. A gap of
  // exactly 5 s splits, while 4999 ms merges up to 10:30:04.999 + 1 s = 10:30:05.999. A start 5 s
  // before the end also splits. The zero-length 12:00 entry leaves no span and does not keep
  // 10:01:02, which is 2 s after the first file's end, from merging with it.
  Case cases[] = {
      {"gap 3000 ms",
       {{ms_of(10, 0, 0), half_hour, "100000.mda", {}},
        {ms_of(10, 30, 3), half_hour, "103003.mda", {}}},
       {{ms_of(10, 0, 0), ms_of(11, 0, 3)}}},
      {"gap 5000 ms",
       {{ms_of(10, 0, 0), half_hour, "100000.mda", {}},
        {ms_of(10, 30, 5), half_hour, "103005.mda", {}}},
       {{ms_of(10, 0, 0), ms_of(10, 30, 0)}, {ms_of(10, 30, 5), ms_of(11, 0, 5)}}},
      {"gap 4999 ms",
       {{ms_of(10, 0, 0), half_hour, "100000.mda", {}},
        {ms_of(10, 30, 4, 999), 1000, "103004.mda", {}}},
       {{ms_of(10, 0, 0), ms_of(10, 30, 5, 999)}}},
      {"overlap of 5000 ms splits too",
       {{ms_of(10, 0, 0), half_hour, "100000.mda", {}},
        {ms_of(10, 29, 55), 60000, "102955.mda", {}}},
       {{ms_of(10, 0, 0), ms_of(10, 30, 0)}, {ms_of(10, 29, 55), ms_of(10, 30, 55)}}},
      {"a file of no duration adds nothing",
       {{ms_of(10, 0, 0), 60000, "100000.mda", {}},
        {ms_of(12, 0, 0), 0, "120000.mda", {}},
        {ms_of(10, 1, 2), 60000, "100102.mda", {}}},
       {{ms_of(10, 0, 0), ms_of(10, 2, 2)}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_day(day_folder(dir.path(), "2024-03-04", 0), c.files);
    int32_t count = -1;
    // Each case gets its own folder on channel 0, and the free function is given the record folder
    // directly.
    SpanNode* list = day_spans_below((dir.path() + "/record").c_str(), 0, 2024, 3, 4, &count);
    EXPECT_EQ(spans_of(list), c.spans) << c.what;
    EXPECT_EQ(count, int32_t(c.spans.size())) << c.what;
    record_spans_free(list);
  }
}

}  // namespace

// The export thread over a real recording made by a channel on a virtual
// camera with sound: the MP4 that the real converter makes of it, read by
// ffprobe; what is left on disk when the converter fails, when the AVI's
// name is taken, when the chosen file cannot be replaced, when nothing can
// be exported; links and folders others plant in a shared target folder; a
// stop request; the start from the first key frame that carries parameter
// sets.
#include "export/export_thread.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/message_box.h"
#include "store/playback.h"
#include "store/recorder.h"
#include "tests/export/recording_channels.h"

using namespace testing_support;
using namespace export_support;

namespace {

constexpr int kChannel = 0;
constexpr int kCopyChannel = 1;

// ---- the pieces ------------------------------------------------------------

std::vector<uint8_t> bytes_of(std::initializer_list<int> head, size_t length) {
  std::vector<uint8_t> b(length, 0xAB);
  size_t i = 0;
  for (int v : head) b[i++] = uint8_t(v);
  return b;
}

// A key frame: SPS and PPS behind four-byte start codes, then the IDR slice
// behind a start code of `code` bytes at `at`.
std::vector<uint8_t> key_frame(size_t at, int code, size_t length = 400) {
  std::vector<uint8_t> f = bytes_of({0, 0, 0, 1, 0x67, 0x42}, length);
  f[12] = 0, f[13] = 0, f[14] = 0, f[15] = 1, f[16] = 0x68;
  if (code == 4) f[at] = 0, f[at + 1] = 0, f[at + 2] = 0, f[at + 3] = 1, f[at + 4] = 0x65;
  else f[at] = 0, f[at + 1] = 0, f[at + 2] = 1, f[at + 3] = 0x65;
  return f;
}

TEST(ExportPieces, TheParameterSetsEndWhereTheIdrSliceBegins) {
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    int expected;
  } cases[] = {
      {"four-byte start code", key_frame(30, 4), 30},
      {"three-byte start code", key_frame(40, 3), 40},
      {"last place looked at", key_frame(99, 4), 99},
      {"IDR too far in", key_frame(100, 4), 0},
      {"a PPS first", bytes_of({0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65}, 200), 5},
      {"no parameter set in front", bytes_of({0, 0, 0, 1, 0x65}, 300), 0},
      {"no IDR slice", bytes_of({0, 0, 0, 1, 0x67}, 300), 0},
      {"100 bytes are too few", key_frame(30, 4, 100), 0},
      {"101 bytes are enough", key_frame(30, 4, 101), 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_parameter_sets_length(c.frame.data(), int(c.frame.size())), c.expected) << c.what;
  }
  EXPECT_EQ(export_parameter_sets_length(nullptr, 500), 0);
}

TEST(ExportPieces, TargetConverterAndPaths) {
  EXPECT_EQ(export_target_of("/videos/a.mp4"), "/videos/a");
  EXPECT_EQ(export_target_of("/videos/a.MP4"), "/videos/a");
  EXPECT_EQ(export_target_of("/videos/a.mov"), "/videos/a.mov");
  EXPECT_EQ(export_target_of("clip"), "clip");
  EXPECT_EQ(export_target_of(".mp4"), ".mp4");
  EXPECT_EQ(export_mp4_ending_of("/videos/a.MP4"), ".MP4");
  EXPECT_EQ(export_mp4_ending_of("/videos/a.mov"), ".mp4");
  EXPECT_EQ(export_converter_args("/v/-a.x.avi", "/v/-a.y.mp4"),
            (std::vector<std::string>{"-y", "-i", "file:/v/-a.x.avi", "-vcodec", "copy", "-strict", "-2",
                                      "-ar", "48000", "-ab", "384k", "file:/v/-a.y.mp4"}));
  EXPECT_EQ(export_converter_args("a.avi", "b.mp4", "/tmp/p").size(), 15u);
  EXPECT_EQ(export_converter_args("a.avi", "b.mp4", "/tmp/p")[11], "-nostats");
  EXPECT_EQ(export_converter_args("a.avi", "b.mp4", "/tmp/p")[13], "file:/tmp/p");
  EXPECT_EQ(export_converter_args("a.avi", "b.mp4", "/tmp/p")[14], "file:b.mp4");
}

TEST(ExportPieces, TheConvertersProgressIsTheLastTimeItReached) {
  struct Case {
    const char* text;
    int64_t ms;
  } cases[] = {
      {"", -1},
      {"out_time_us=N/A\nprogress=continue\n", -1},
      {"frame=1\nout_time_us=1500000\nprogress=continue\n", 1500},
      {"out_time_us=1500000\nprogress=continue\nout_time_us=62000999\nprogress=end\n", 62000},
      {"out_time_us=2000000\nout_time_us=N/A\n", 2000},
      {"xout_time_us=9000000\n", -1},
      {"out_time_us=-5\n", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(export_converter_time_ms(c.text), c.ms) << c.text;
}

// ---- over a real recording -------------------------------------------------

struct Recording {
  std::string record_root;  // <root>/record
  RecordFileInfo file{};
};

class ExportThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempHome;
    prepare_recording_channels();
    recorded_ = record_channel(kChannel, 4);
    char root[512] = {};
    sysconf_get_root(root);
    root_ = root;
    recording_.record_root = root_ + "/record";
    std::vector<RecordFileInfo> files = todays_files(recording_.record_root.c_str(), kChannel);
    if (!files.empty()) recording_.file = files[0];
    files_ = int(files.size());
  }
  static void TearDownTestSuite() {
    channel_test_support::stop_and_forget_every_channel();
    set_pipeline_factories(default_pipeline_factories());
    forget_virtual_camera();
    sysconf_reset_cache_for_test();
    delete home_;
  }

  void SetUp() override {
    ASSERT_TRUE(recorded_) << "the virtual camera's channel did not start";
    ASSERT_EQ(files_, 1) << "one recording file";
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    install_recorder(kChannel, root_);
  }
  void TearDown() override {
    for (int ch : {kChannel, kCopyChannel}) remove_recorder(ch);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
  }

  // A recorder on the channel, as a running channel has one, below `root`.
  static void install_recorder(int channel, const std::string& root) {
    RecordSchedule always{};
    always.mode = kScheduleAlways;
    channel_runtime_table[channel].recorder = recorder_create(channel, root.c_str(), &always);
  }
  static void remove_recorder(int channel) {
    Recorder*& r = channel_runtime_table[channel].recorder;
    if (!r) return;
    r->destroy(r->state);
    std::free(r);
    r = nullptr;
  }

  ExportOutcome run(RecordFileInfo file, const std::string& target, std::vector<int>* progress = nullptr) {
    args_.request = file;
    args_.target = target;
    args_.progress = [progress](int percent) {
      if (progress) progress->push_back(percent);
    };
    int finished_calls = 0;
    ExportOutcome reported = ExportOutcome::kNothing;
    args_.finished = [&](ExportOutcome outcome) {
      ++finished_calls;
      reported = outcome;
    };
    ExportOutcome outcome = export_run(&args_);
    EXPECT_EQ(finished_calls, 1);
    EXPECT_EQ(reported, outcome);
    return outcome;
  }

  // An export into `folder` that fails at `failure` and leaves no file
  // there, not even the AVI.
  void expect_failure_leaving_nothing(const std::string& folder, ExportFailure failure) {
    EXPECT_EQ(run(recording_.file, folder + "/clip"), ExportOutcome::kFailed);
    EXPECT_EQ(args_.failure, failure);
    EXPECT_TRUE(args_.kept_avi.empty());
    EXPECT_TRUE(names_in(folder).empty());
  }

  static double recorded_seconds() { return (recording_.file.end_ms - recording_.file.start_ms) / 1000.0; }

  static TempHome* home_;
  static bool recorded_;
  static int files_;
  static std::string root_;
  static Recording recording_;
  TempDir out_;
  ExportThreadArgs args_;
};

TempHome* ExportThread::home_ = nullptr;
bool ExportThread::recorded_ = false;
int ExportThread::files_ = 0;
std::string ExportThread::root_;
Recording ExportThread::recording_;

TEST_F(ExportThread, MakesAnMp4OfPictureAndSoundAsLongAsTheRecording) {
  std::vector<int> progress;
  ASSERT_EQ(run(recording_.file, out_.file("clip"), &progress), ExportOutcome::kExported);
  EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"clip.mp4"}) << "the AVI is gone";
  EXPECT_TRUE(args_.kept_avi.empty());
  Probe p = probe(out_.file("clip.mp4"));
  EXPECT_EQ(p.streams, (std::vector<std::string>{"video h264", "audio aac 48000"}));
  EXPECT_NEAR(p.duration, recorded_seconds(), 1.0);
  // How far it is only grows, and ends at 100 after the converter.
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  EXPECT_NE(std::find(progress.begin(), progress.end(), kExportReadingPercent), progress.end());
}

// The file replaced is the one the user named and was asked about, its
// ending as typed; another file that differs from it only in case is not.
TEST_F(ExportThread, ReplacesTheChosenFileButNeverAFileOfTheAvisName) {
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  const std::vector<std::string> names = {"clip.MP4", "clip.avi", "clip.mp4"};
  for (const char* chosen : {"clip.mp4", "clip.MP4"}) {
    SCOPED_TRACE(chosen);
    TempDir out;
    for (const std::string& name : names) write_file(out.file(name), mine);
    args_.mp4_ending = export_mp4_ending_of(chosen);
    ASSERT_EQ(run(recording_.file, out.file(export_target_of(chosen))), ExportOutcome::kExported);
    EXPECT_EQ(names_in(out.path()), names);
    EXPECT_EQ(probe(out.file(chosen)).streams.size(), 2u);
    for (const std::string& name : names) {
      if (name == chosen) continue;
      EXPECT_EQ(read_file(out.file(name)), mine) << name;
    }
  }
}

TEST_F(ExportThread, AFailingConverterIsAFailureThatKeepsTheAviAndTheTarget) {
  TempDir program;
  set_program_folder(program.path().c_str());
  const std::vector<uint8_t> old_mp4 = {'o', 'l', 'd'};
  struct Case {
    const char* what;
    const char* converter;
  } cases[] = {
      {"exits 1", "exit 1"},
      {"leaves nothing", "exit 0"},
      {"leaves an empty file", "for last; do :; done; : > \"${last#file:}\"; exit 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    write_file(out.file("clip.mp4"), old_mp4);
    write_converter(program.path(), c.converter);
    ASSERT_EQ(run(recording_.file, out.file("clip")), ExportOutcome::kFailed);
    EXPECT_EQ(args_.failure, ExportFailure::kConverterFailed);
    ASSERT_EQ(args_.kept_avi, out.file("clip.avi")) << "beside the target, under its name";
    std::vector<uint8_t> avi = read_file(args_.kept_avi);
    ASSERT_GT(avi.size(), 12u);
    EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
    EXPECT_EQ(read_file(out.file("clip.mp4")), old_mp4);
    EXPECT_EQ(names_in(out.path()).size(), 2u) << "the AVI and the old target only";
  }
}

TEST_F(ExportThread, NothingToExportLeavesNoFile) {
  RecordFileInfo missing = recording_.file;
  std::snprintf(missing.name, sizeof missing.name, "%s", "235959.mda");
  EXPECT_EQ(run(missing, out_.file("clip")), ExportOutcome::kNothing);
  remove_recorder(kChannel);  // the channel is not running
  EXPECT_EQ(run(recording_.file, out_.file("clip")), ExportOutcome::kNothing);
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// A recording that went between the query and the export: nothing to
// export, one line says so, and no file is made.
TEST_F(ExportThread, ARecordingGoneAfterTheQueryIsSaidInOneLine) {
  TempDir copy_root;
  std::filesystem::create_directories(copy_root.path() + "/record");
  std::filesystem::copy(recording_.record_root + "/chl0",
                        copy_root.path() + "/record/chl" + std::to_string(kCopyChannel),
                        std::filesystem::copy_options::recursive);
  install_recorder(kCopyChannel, copy_root.path());
  std::vector<RecordFileInfo> listed;
  const RecordSearchRequest whole_day{recording_.file.year, recording_.file.month, recording_.file.day, 0,
                                      recording_.file.year, recording_.file.month, recording_.file.day, 86400000};
  ASSERT_EQ(export_list_files(kCopyChannel, whole_day, &listed), 0);
  ASSERT_EQ(listed.size(), 1u);
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", listed[0].year, listed[0].month, listed[0].day);
  ASSERT_TRUE(std::filesystem::remove(copy_root.path() + "/record/chl" + std::to_string(kCopyChannel) + "/" +
                                      day + "/" + listed[0].name));
  testing::internal::CaptureStdout();
  const ExportOutcome outcome = run(listed[0], out_.file("clip"));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome, ExportOutcome::kNothing);
  EXPECT_FALSE(args_.stopped_early);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(listed[0].name), std::string::npos) << said;
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// The target's folder is one that others may write, and one of them swaps
// every new file there for a link to a file of the user's: the export
// writes through none of them, whether it makes the MP4 or keeps the AVI,
// and leaves no folder of its own behind.
TEST_F(ExportThread, ALinkPlantedInASharedFolderIsNeverWrittenThrough) {
  TempDir home_of_user;
  const std::string victim = home_of_user.file("precious");
  const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
  struct Case {
    const char* what;
    bool converter;
    ExportOutcome outcome;
  } cases[] = {{"the MP4 is made", true, ExportOutcome::kExported},
               {"the AVI is kept", false, ExportOutcome::kFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(victim, precious);
    TempDir shared;
    std::unique_ptr<NoConverter> none;
    if (!c.converter) none = std::make_unique<NoConverter>();
    {
      LinkPlanter planter(shared.path(), victim);
      ASSERT_TRUE(planter.watching());
      // The planter is at work before the export begins.
      write_file(shared.file("probe"), {'x'});
      for (int i = 0; i < 1000 && !std::filesystem::is_symlink(shared.file("probe")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(std::filesystem::is_symlink(shared.file("probe")));
      EXPECT_EQ(run(recording_.file, shared.file("clip")), c.outcome);
    }
    EXPECT_EQ(read_file(victim), precious);
    for (const auto& entry : std::filesystem::directory_iterator(shared.path()))
      EXPECT_NE(std::filesystem::symlink_status(entry.path()).type(), std::filesystem::file_type::directory)
          << entry.path();
  }
}

// What an export swapped under by another user ends with: the MP4 when the
// converter is there, else the kept AVI.
struct SwapCase {
  const char* what;
  bool converter;
  ExportOutcome outcome;
  const char* result;
};
constexpr SwapCase kSwapCases[] = {{"the MP4 is made", true, ExportOutcome::kExported, "clip.mp4"},
                                   {"the AVI is kept", false, ExportOutcome::kFailed, "clip.avi"}};

// In a folder others may write without the sticky bit, one of them renames
// the export's hidden work folder away as soon as it is used and puts a
// folder of theirs full of links to the user's files in its place: the
// export goes on in its own folder, the MP4 (or the kept AVI) lands on the
// chosen name, no file of the user's is touched, and their folder is left
// as they made it.
TEST_F(ExportThread, AWorkFolderSwappedForAFolderOfLinksIsNeverWrittenThrough) {
  const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
  for (const SwapCase& c : kSwapCases) {
    SCOPED_TRACE(c.what);
    TempDir home_of_user, shared, aside;
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
    std::vector<std::string> victims;
    for (const char* name : {"a", "b", "c"}) {
      victims.push_back(home_of_user.file(name));
      write_file(victims.back(), precious);
    }
    std::unique_ptr<NoConverter> none;
    if (!c.converter) none = std::make_unique<NoConverter>();
    std::string moved, planted;
    {
      FolderSwapper swapper(shared.path(), aside.path(), victims);
      ASSERT_TRUE(swapper.watching());
      EXPECT_EQ(run(recording_.file, shared.file("clip")), c.outcome);
      moved = swapper.moved();
      planted = swapper.planted();
    }
    ASSERT_FALSE(moved.empty()) << "the work folder was swapped during the export";
    for (const std::string& victim : victims) EXPECT_EQ(read_file(victim), precious) << victim;
    const std::string result = shared.file(c.result);
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(result)));
    if (c.converter) {
      EXPECT_EQ(probe(result).streams.size(), 2u);
    } else {
      EXPECT_EQ(args_.kept_avi, result);
      std::vector<uint8_t> avi = read_file(result);
      ASSERT_GT(avi.size(), 12u);
      EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
    }
    EXPECT_EQ(names_in(shared.path()),
              (std::vector<std::string>{std::filesystem::path(planted).filename().string(), c.result}));
    EXPECT_EQ(names_in(planted), (std::vector<std::string>{"export.avi", "export.mp4", "progress.txt"}))
        << "their folder is never entered";
    EXPECT_TRUE(names_in(moved).empty()) << "the export's own files were made and removed where it was moved";
  }
}

// Someone who may write the folder above the target's renames the target's
// folder away once the export is at work and puts a link to another folder
// of the user's under its name: the results are moved into the folder that
// was opened when the export began, and the user's files in the other
// folder are untouched.
TEST_F(ExportThread, ATargetFolderSwappedForALinkKeepsTheResultsInTheFolderOpened) {
  const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
  for (const SwapCase& c : kSwapCases) {
    SCOPED_TRACE(c.what);
    TempDir above, aside, elsewhere;
    ASSERT_EQ(chmod(above.path().c_str(), 0777), 0);
    const std::string folder = above.file("proj");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"clip.avi", "clip.mp4"}) write_file(elsewhere.file(name), precious);
    std::unique_ptr<NoConverter> none;
    if (!c.converter) none = std::make_unique<NoConverter>();
    std::string moved;
    {
      FolderSwapper swapper(folder, aside.path(), {elsewhere.path()}, FolderSwapper::kTargetFolder);
      ASSERT_TRUE(swapper.watching());
      EXPECT_EQ(run(recording_.file, folder + "/clip"), c.outcome);
      moved = swapper.moved();
    }
    ASSERT_FALSE(moved.empty()) << "the target's folder was swapped during the export";
    EXPECT_EQ(names_in(elsewhere.path()), (std::vector<std::string>{"clip.avi", "clip.mp4"}));
    for (const char* name : {"clip.avi", "clip.mp4"}) EXPECT_EQ(read_file(elsewhere.file(name)), precious) << name;
    EXPECT_EQ(names_in(moved), std::vector<std::string>{c.result}) << "the work folder went as well";
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(moved + "/" + c.result)));
  }
}

// The chosen file cannot be replaced (another user's, in their folder with
// the sticky bit): the finished MP4 is kept beside it under the next free
// name, the failure says so, and their file is untouched.
TEST_F(ExportThread, AChosenFileThatCannotBeReplacedKeepsTheMp4UnderAFreeName) {
  TempDir shared;
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  TargetOfAnotherUser target(shared.path(), "clip.mp4", theirs);
  if (!target.ready()) GTEST_SKIP() << "no other user's file can be made here";
  testing::internal::CaptureStdout();
  const ExportOutcome outcome = run(recording_.file, shared.file("clip"));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome, ExportOutcome::kFailed);
  EXPECT_EQ(args_.failure, ExportFailure::kTargetNotReplaced);
  EXPECT_EQ(args_.kept_mp4, shared.file("clip(1).mp4"));
  EXPECT_TRUE(args_.kept_avi.empty());
  EXPECT_EQ(read_file(target.path()), theirs);
  EXPECT_EQ(probe(shared.file("clip(1).mp4")).streams.size(), 2u);
  EXPECT_EQ(names_in(shared.path()), (std::vector<std::string>{"clip(1).mp4", "clip.mp4"}));
  EXPECT_NE(said.find(shared.file("clip(1).mp4")), std::string::npos) << said;

  // Every "(N)" name taken as well: the failure is still the file that
  // could not be replaced (not the folder), and the recording stays as AVI.
  for (int n = 1; n < 100; ++n) write_file(shared.file("clip(" + std::to_string(n) + ").mp4"), {'x'});
  EXPECT_EQ(run(recording_.file, shared.file("clip")), ExportOutcome::kFailed);
  EXPECT_EQ(args_.failure, ExportFailure::kTargetNotReplaced);
  EXPECT_TRUE(args_.kept_mp4.empty());
  EXPECT_EQ(args_.kept_avi, shared.file("clip.avi"));
  EXPECT_EQ(read_file(target.path()), theirs);
}

TEST_F(ExportThread, AnAviThatCannotBeMadeIsAFailure) {
  EXPECT_EQ(run(recording_.file, out_.file("no-such-folder/clip")), ExportOutcome::kFailed);
  EXPECT_EQ(args_.failure, ExportFailure::kFolderNotWritable);
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// Without a converter the whole AVI stays for the user under the target's
// name (numbered when that is taken), and the failure says which step it
// was; the next export does not reuse a kept AVI's name.
TEST_F(ExportThread, AMissingConverterKeepsTheAviUnderTheTargetsName) {
  NoConverter none;
  for (const char* expected : {"clip.avi", "clip(1).avi"}) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(run(recording_.file, out_.file("clip")), ExportOutcome::kFailed);
    EXPECT_EQ(args_.failure, ExportFailure::kConverterMissing);
    ASSERT_EQ(args_.kept_avi, out_.file(expected));
    std::vector<uint8_t> avi = read_file(args_.kept_avi);
    ASSERT_GT(avi.size(), 12u);
    EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
  }
  EXPECT_EQ(names_in(out_.path()), (std::vector<std::string>{"clip(1).avi", "clip.avi"}));
}

// A folder that takes no file: the failure names the folder step and
// nothing is left (the recording is untouched).
TEST_F(ExportThread, AReadOnlyFolderIsAFailureOfTheFolder) {
  TempDir parent;
  const std::string folder = parent.file("shared");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ReadOnlyFolder read_only(folder);
  if (!read_only.ready()) GTEST_SKIP() << "no way to make a folder read-only here";
  expect_failure_leaving_nothing(folder, ExportFailure::kFolderNotWritable);
}

// A disk that fills while the AVI is written: the failure says so, and the
// half-written AVI goes rather than keep the disk full.
TEST_F(ExportThread, AFullDiskIsSaidAndLeavesNothingBehind) {
  TempDir parent;
  const std::string folder = parent.file("small");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  SmallDisk disk(folder, "64k");
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  expect_failure_leaving_nothing(folder, ExportFailure::kDiskFull);
}

// A stop while the converter runs (here one that has begun its output and
// then waits) kills it: no MP4, not even in part, and no AVI.
TEST_F(ExportThread, AStopWhileConvertingKillsTheConverterAndLeavesNothing) {
  TempDir program;
  set_program_folder(program.path().c_str());
  const std::string begun = program.file("begun");
  write_converter(program.path(), "for last; do :; done; echo part > \"${last#file:}\"; : > '" + begun +
                                      "'; exec sleep 60");
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done && !std::filesystem::exists(begun)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    args_.stop_requested.store(1);
  });
  const auto started = std::chrono::steady_clock::now();
  const ExportOutcome outcome = run(recording_.file, out_.file("clip"));
  done = true;
  stopper.join();
  EXPECT_EQ(outcome, ExportOutcome::kCancelled);
  EXPECT_TRUE(std::filesystem::exists(begun)) << "the converter had begun";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50)) << "the converter was not waited for";
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// A stop while the recording is read ends the reading; what was read is
// converted, and the result says it is only that part.
TEST_F(ExportThread, AStopWhileReadingExportsThePartRead) {
  std::vector<int> progress;
  bool asked = false;
  args_.request = recording_.file;
  args_.target = out_.file("clip");
  args_.progress = [&](int percent) {
    progress.push_back(percent);
    if (percent < kExportReadingPercent / 2 || asked) return;
    asked = true;  // once: a second stop would stop the conversion
    args_.stop_requested.store(1);
  };
  ASSERT_EQ(export_run(&args_), ExportOutcome::kExported);
  EXPECT_TRUE(args_.stopped_early);
  EXPECT_EQ(progress.back(), 100) << "the conversion of the part ran to its end";
  EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"clip.mp4"});
  Probe p = probe(out_.file("clip.mp4"));
  EXPECT_EQ(p.streams.size(), 2u);
  EXPECT_LT(p.duration, recorded_seconds() - 0.5);
}

// The MP4 is made as any new file of the user: with the mode the umask
// leaves of 0666, whatever the converter's own output would have had.
TEST_F(ExportThread, TheMp4sModeFollowsTheUmask) {
  struct Case { mode_t umask; mode_t mode; } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    TempDir out;
    const mode_t was = umask(c.umask);
    const ExportOutcome outcome = run(recording_.file, out.file("clip"));
    umask(was);
    ASSERT_EQ(outcome, ExportOutcome::kExported);
    struct stat st{};
    ASSERT_EQ(stat(out.file("clip.mp4").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// The target's folder goes away during the export (a stick pulled out, a
// folder deleted): a failure, never a success, and the recording stays as
// it was.
TEST_F(ExportThread, ATargetFolderThatGoesAwayIsAFailureAndTheRecordingIsUntouched) {
  TempDir program;
  set_program_folder(program.path().c_str());
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", recording_.file.year, recording_.file.month,
                recording_.file.day);
  const std::string recording = recording_.record_root + "/chl0/" + day + "/" + recording_.file.name;
  const std::vector<uint8_t> before = read_file(recording);
  ASSERT_GT(before.size(), size_t(kFrameDataOffset));
  struct Case {
    const char* what;
    const char* converter;  // $FOLDER is the target's folder
  } cases[] = {
      {"before the converter reads the AVI", "rm -rf \"$FOLDER\"; exit 0"},
      {"after the converter wrote its output",
       "for last; do :; done; cp \"${3#file:}\" \"${last#file:}\"; rm -rf \"$FOLDER\"; exit 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    const std::string folder = parent.file("stick");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_converter(program.path(), std::string("FOLDER='") + folder + "'\n" + c.converter);
    EXPECT_EQ(run(recording_.file, folder + "/clip"), ExportOutcome::kFailed);
    EXPECT_TRUE(args_.kept_avi.empty()) << "no AVI is left to point at";
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(read_file(recording), before);
  }
}

TEST_F(ExportThread, AStopBeforeTheFirstFrameExportsNothing) {
  args_.stop_requested.store(1);
  EXPECT_EQ(run(recording_.file, out_.file("clip")), ExportOutcome::kNothing);
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// The recording copied to another channel, its first key frame without the
// parameter sets in front: the export begins at the next key frame.
TEST_F(ExportThread, BeginsAtTheFirstKeyFrameThatCarriesParameterSets) {
  TempDir copy_root;
  install_recorder(kCopyChannel, copy_root.path());
  Recorder* copy = channel_runtime_table[kCopyChannel].recorder;
  PlaybackHandle* h = playback_open_file_below(recording_.record_root.c_str(), kChannel, &recording_.file, 0, 1);
  ASSERT_NE(h, nullptr);
  // The copy's stamps follow on from now: a recorder stores no frame
  // stamped before its file began.
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  const uint32_t now_ms = uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
  std::vector<uint8_t> frame(kExportFrameBuffer);
  int32_t type = 0;
  uint32_t time_ms = 0, shift = 0;
  int key_frames = 0, pictures = 0, kept_pictures = 0;
  bool first = true;
  for (;;) {
    int length = playback_read_frame(h, frame.data(), kExportFrameBuffer, &type, &time_ms);
    if (type == kFrameEnd) break;
    if (first) shift = now_ms + 2000 - time_ms, first = false;
    int skip = 0;
    if (type == kFrameKey && ++key_frames == 1) skip = export_parameter_sets_length(frame.data(), length);
    if (type != kFrameAudio) {
      ++pictures;
      if (key_frames >= 2) ++kept_pictures;
    }
    ASSERT_EQ(copy->write_frame(copy->state, 0, type, frame.data() + skip, length - skip, time_ms + shift), 0);
  }
  playback_close(h);
  ASSERT_GE(key_frames, 2);
  remove_recorder(kCopyChannel);  // closes the copy whole
  install_recorder(kCopyChannel, copy_root.path());
  std::vector<RecordFileInfo> files = todays_files((copy_root.path() + "/record").c_str(), kCopyChannel);
  ASSERT_EQ(files.size(), 1u);

  ASSERT_EQ(run(files[0], out_.file("late")), ExportOutcome::kExported);
  std::string out;
  ASSERT_EQ(platform::run_program("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0",
                                             "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                             "file:" + out_.file("late.mp4")},
                                  60000, &out),
            0);
  EXPECT_EQ(std::atoi(out.c_str()), kept_pictures) << "of " << pictures;
}

}  // namespace

// The start lines say what each channel does now: recording, recording
// off, or waiting for its schedule; and for a PC camera that is missing,
// whether its number still stands in pccam.ids.
#include "ui/start_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "capture/channel_runtime.h"
#include "platform/base/clock.h"
#include "store/config_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the line report_channel_start prints for a channel, with the clock pinned to Monday 1
// January 2024, 12:00 UTC. Each test fills camera_table slots through set_up, which applies the
// PC-camera defaults and then the name, device number and schedule mode; schedule details are
// edited afterwards on the returned reference. said captures what one report prints to stdout, and
// folder_of builds the recording folder under the configured root that a recording line names.
// TearDown empties every slot and unpins the clock, so no test sees another's cameras.
class StartReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ is set to UTC so that the report's clock reads as 12:00, the same instant timegm computes
    // from monday_noon.
    setenv("TZ", "UTC", 1);
    tzset();
    // The configuration cache is cleared here and again in TearDown so settings from one test do
    // not reach the next.
    sysconf_reset_cache_for_test();
    // 2024-01-01 is a Monday.
    platform::set_test_clock(int64_t(timegm(&monday_noon)) * 1000);
  }
  void TearDown() override {
    platform::clear_test_clock();
    for (CameraRecord& camera : camera_table) camera = CameraRecord{};
    sysconf_reset_cache_for_test();
  }
  static CameraRecord& set_up(int channel, const char* name, int number, int32_t mode) {
    CameraRecord& camera = camera_table[channel];
    camera = CameraRecord{};
    camera.type = kCameraPc;
    // Defaults come first: the name, number and mode set after them would otherwise be
    // overwritten.
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof camera.name, "%s", name);
    camera.source.pc.device_number = number;
    camera.record_schedule.mode = mode;
    return camera;
  }
  static std::string said(int channel, ChannelStart how) {
    // Only stdout is captured, so the expected lines must be printed there and not to stderr.
    testing::internal::CaptureStdout();
    report_channel_start(channel, how);
    return testing::internal::GetCapturedStdout();
  }
  std::string folder_of(int channel) const {
    char root[1024] = {};
    sysconf_get_root(root);
    return std::string(root) + "/record/chl" + std::to_string(channel);
  }

  testing_support::TempHome home;
  // Monday 1 January 2024, 12:00.
  std::tm monday_noon = [] {
    std::tm t{};
    t.tm_hour = 12;
    t.tm_mday = 1;
    t.tm_year = 124;
    return t;
  }();
};

TEST_F(StartReport, EachChannelSaysWhatItDoesNow) {
  set_up(0, "Door", 1, kScheduleAlways);
  set_up(1, "Yard", 2, kScheduleNever);
  CameraRecord& evenings = set_up(2, "Gate", 3, kScheduleByPeriods);
  // day_flags start with Sunday, so 1 is Monday and 2 is Tuesday. Periods count minutes since
  // midnight: 18 * 60 + 45 = 1125 is 18:45, which is later than noon, so the line gives the next
  // start.
  evenings.record_schedule.day_flags[1] = 1;
  evenings.record_schedule.day_flags[2] = 1;
  evenings.record_schedule.periods[0] = {18 * 60 + 45, 20 * 60};
  CameraRecord& mornings = set_up(3, "Shed", 4, kScheduleByPeriods);
  mornings.record_schedule.day_flags[1] = 1;
  // 8:00 to 12:30 covers noon on Monday, so the line gives the period's end.
  mornings.record_schedule.periods[3] = {8 * 60, 12 * 60 + 30};

  EXPECT_EQ(said(0, ChannelStart::kRecording), "channel 0: Door recording to " + folder_of(0) + "\n");
  EXPECT_EQ(said(1, ChannelStart::kRecording),
            std::string("channel 1: Yard recording off (") + reinterpret_cast<const char*>(u8"录像设置 关闭") + ")\n");
  EXPECT_EQ(said(2, ChannelStart::kRecording), "channel 2: Gate not recording: by schedule, next from 18:45 Monday\n");
  EXPECT_EQ(said(3, ChannelStart::kRecording),
            "channel 3: Shed recording to " + folder_of(3) + " by schedule, until 12:30 Monday\n");
}

// A schedule by periods that covers the whole week records all the time:
// its line says so, and "no period" is kept for one that never records.
TEST_F(StartReport, AScheduleThatNeverChangesSaysWhetherItRecords) {
  // 23 * 60 + 59 = 1439, the last minute of a day.
  constexpr uint32_t kLastMinute = 23 * 60 + 59;
  const std::string recording = "recording to ", no_period = std::string("recording off (") +
                                                              reinterpret_cast<const char*>(u8"录像设置 按时段") +
                                                              " with no period)";
  struct Case {
    const char* name;
    const char* days;  // Sunday first
    SchedulePeriod periods[4];
    std::string line;  // after the folder for a recording channel
  } cases[] = {
      {"whole week", "1111111", {{0, kLastMinute}}, recording},
      {"two halves of every day", "1111111", {{0, 11 * 60 + 59}, {12 * 60, kLastMinute}}, recording},
      {"all days but Sunday", "0111111", {{0, kLastMinute}}, recording + " by schedule, until 23:59 Saturday"},
      {"a period to 23:59 and one from 00:00 the next day", "0110000", {{12 * 60, kLastMinute}, {0, 6 * 60}},
       recording + " by schedule, until 06:00 Tuesday"},
      {"no period", "1111111", {}, no_period},
      {"no day", "0000000", {{0, kLastMinute}}, no_period},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRecord& camera = set_up(0, "Door", 1, kScheduleByPeriods);
    for (int day = 0; day < 7; ++day) camera.record_schedule.day_flags[day] = c.days[day] == '1';
    for (int i = 0; i < 4; ++i) camera.record_schedule.periods[i] = c.periods[i];
    std::string expected = c.line;
    // An rfind at position 0 tests for a prefix. The folder is inserted after "recording to ", so
    // "recording to  by schedule, …" becomes "recording to <folder> by schedule, …".
    if (c.line.rfind(recording, 0) == 0) expected = recording + folder_of(0) + c.line.substr(recording.size());
    EXPECT_EQ(said(0, ChannelStart::kRecording), "channel 0: Door " + expected + "\n");
  }
}

// pccam.ids made again without the camera's number (it was renamed, and
// another camera took a new number): the line says how to choose it again.
TEST_F(StartReport, AMissingCameraWhoseNumberIsGoneSaysHowToChooseItAgain) {
  set_up(0, "Door", 2, kScheduleAlways);
  set_up(1, "Gate", 1, kScheduleAlways);
  char folder[1024];
  config_folder_path(folder);
  // The file holds only number 1. Gate, with number 1, is therefore reported as unplugged. Door,
  // with number 2, is reported as having lost its number.
  testing_support::write_file(std::string(folder) + "/pccam.ids",
                              {'1', '\t', 'v', 'i', 'r', 't', 'u', 'a', 'l', ' ', 'X', '\n'});
  EXPECT_EQ(said(1, ChannelStart::kCameraMissing),
            "channel 1: Gate is not plugged in (PC camera 1); it starts recording when it is\n");
  EXPECT_EQ(said(0, ChannelStart::kCameraMissing),
            std::string("channel 0: Door: its camera has no number any more (pccam.ids was made again); if it is "
                        "plugged in under another name, delete the channel with ") +
                reinterpret_cast<const char*>(u8"删除") + " and add the camera again with " +
                reinterpret_cast<const char*>(u8"添加") + "\n");
}

}  // namespace

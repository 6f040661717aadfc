// The remote-access callbacks of a channel, called as the library calls
// them, on channels started through start_channel: a virtual PC camera
// recording into the real store with the real motion detector, and an ONVIF
// camera without a capture. The recording stand-in of the library stands
// in for libpinewell and keeps every live frame the channel hands it, which
// is what history playback must give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_callbacks.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "platform/media/virtual_devices.h"
#include "store/config_files.h"
#include "store/record_container.h"
#include "store/record_queries.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/motion_detector_support.h"
#include "tests/support/pinewell_double.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using namespace channel_test_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Texts written in the source as UTF-8 (plain literals are compiled to GBK).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr char kCameraName[] = "Test Camera";
constexpr char kStillPicture[] = "color=c=0x5a7ab4:size=640x480:rate=25,format=yuyv422";
// Noise on every picture: the motion detector sees motion in each.
constexpr char kMovingPicture[] = "testsrc2=size=640x480:rate=15,noise=alls=40:allf=t";

// Polls every 20 ms until `done` returns true and returns false once the deadline has passed, so
// an ASSERT_TRUE around it fails the test instead of hanging. `done` is checked before the
// deadline, so a condition that already holds returns true at once.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Starts from an all-zero item and copies at most one byte less than each field, so the last byte
// stays zero and key and value always end in a terminator; a longer text is cut, not rejected.
ConfigItem item(const std::string& key, const std::string& value = "") {
  ConfigItem i;
  std::memset(&i, 0, sizeof(i));
  std::memcpy(i.key, key.data(), std::min(key.size(), sizeof(i.key) - 1));
  std::memcpy(i.value, value.data(), std::min(value.size(), sizeof(i.value) - 1));
  return i;
}

// What the library asks for: the keys, with values it has already filled
// (here with stale bytes that no answer may let through).
std::vector<ConfigItem> stale_items(const std::vector<std::string>& keys) {
  std::vector<ConfigItem> items;
  for (const std::string& key : keys) {
    ConfigItem i = item(key);
    // Fills all but the last value byte with 'x': 255 'x' and then a zero. That exact text,
    // std::string(255, 'x'), is what the tests compare against to show that an answer left an item
    // as the library had it.
    std::memset(i.value, 'x', sizeof(i.value) - 1);
    items.push_back(i);
  }
  return items;
}

// Reads at most 256 bytes, the value field's size, so the result is bounded even if no terminator
// was written.
std::string value(const ConfigItem& i) { return std::string(i.value, strnlen(i.value, 256)); }

// Every byte after the first zero must also be zero. An answer shorter than the stale text must
// clear the leftover 'x' bytes, not just write a terminator in front of them.
bool value_clean_after_text(const ConfigItem& i) {
  for (size_t k = strnlen(i.value, sizeof(i.value)); k < sizeof(i.value); ++k)
    if (i.value[k] != 0) return false;
  return true;
}

// Loads the channel's stored file rather than reading camera_table, so a test sees whether a
// change reached disk. A failed load marks the test failed but still returns a zeroed record.
CameraRecord camera_file(int channel) {
  CameraRecord record{};
  EXPECT_EQ(camera_record_load(channel, &record), 0);
  return record;
}

// Builds "<config folder>/camN.conf", for example ".../cam3.conf" for channel 3.
std::string camera_file_path(int channel) {
  char folder[1024] = {};
  config_folder_path(folder);
  return std::string(folder) + "/cam" + std::to_string(channel) + ".conf";
}

// The 32-byte buffer is why 31 characters is the longest password the settings test expects to be
// kept.
std::string stored_password() {
  char password[32] = {};
  sysconf_get_password(password);
  return password;
}

// A channel's user value is the address of its runtime table entry; the callbacks recognise a
// channel only by that pointer, so any other pointer is no channel's.
void* user_of(int channel) { return &channel_runtime_table[channel]; }

// Asks the live capture for its current sizes. The fields start at -1, so a missing capture shows
// as -1 next to the failed expectation.
StreamSizes stream_sizes(int channel) {
  StreamSizes sizes{-1, -1, -1};
  CameraCapture* c = channel_runtime_table[channel].camera_capture;
  EXPECT_NE(c, nullptr);
  if (c) c->get_stream_sizes(c->state, &sizes);
  return sizes;
}

// Reads the configuration held by the running motion detector, not the table or the file, to show
// that a setting reached the live object.
MotionConfig detector_config(int channel) {
  MotionConfig config{};
  MotionDetector* m = channel_runtime_table[channel].motion_detector;
  EXPECT_NE(m, nullptr);
  if (m) m->get_config(m->state, &config);
  return config;
}

// Reads the schedule held by the running recorder, the live counterpart of record_schedule in the
// table.
RecordSchedule recorder_schedule(int channel) {
  RecordSchedule schedule{};
  Recorder* r = channel_runtime_table[channel].recorder;
  EXPECT_NE(r, nullptr);
  if (r) r->get_schedule(r->state, &schedule);
  return schedule;
}

// rfind at position 0 is a prefix test: it keeps, in call order, every call the double logged that
// begins with "updatename".
std::vector<std::string> updatename_calls() {
  std::vector<std::string> out;
  for (const std::string& call : PinewellDouble::instance().calls())
    if (call.rfind("updatename", 0) == 0) out.push_back(call);
  return out;
}

// Sorted names of the files in a folder; none when it is missing.
std::vector<std::string> file_names(const std::string& folder) {
  // The error_code overload makes a missing folder give an empty list instead of throwing. Sorting
  // puts stamp-named files in time order.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Snapshot pictures of a folder: "YYYYMMDD_HHMMSS.jpg".
std::vector<std::string> snapshot_pictures(const std::string& folder) {
  // Keeps exactly 19-character names ending ".jpg": "20240203_101010.jpg" passes, while
  // "20240203_101010_thumbnail.jpg" and names with ".part" do not.
  std::vector<std::string> pictures;
  for (const std::string& name : file_names(folder))
    if (name.size() == 19 && name.substr(15) == ".jpg") pictures.push_back(name);
  return pictures;
}

uint32_t seconds_of_stamp(const std::string& name) {
  // Takes the fields at offsets 0, 4, 6 and 9, 11, 13, skipping the '_' at 8. "20240203_101010"
  // gives the local seconds of 2024-02-03 10:10:10.
  auto number = [&](size_t at, size_t n) { return std::stoi(name.substr(at, n)); };
  return uint32_t(motion_test::local_seconds(number(0, 4), number(4, 2), number(6, 2),
                                             number(9, 2), number(11, 2), number(13, 2)));
}

// One result of playback_read: its type, its time in milliseconds and the bytes copied out of the
// shared read buffer.
struct HistoryFrame {
  int32_t type;
  uint32_t time_ms;
  std::vector<uint8_t> bytes;
};

// Reads as the library's history pacing does, until the end (type 20).
std::vector<HistoryFrame> read_history(PinewellHandle handle, const ChannelRecord& r) {
  // One buffer of the library's playback capacity is reused for every read, so each frame is
  // copied out before the next read. The end frame is kept as the last element, and the
  // 100000-read cap stops the loop if the end never comes.
  std::vector<uint8_t> buffer(PINEWELL_PLAYBACK_FRAME_CAPACITY);
  std::vector<HistoryFrame> frames;
  for (int i = 0; i < 100000; ++i) {
    int32_t type = -1;
    uint32_t time_ms = 0;
    int length = r.playback_read(handle, buffer.data(), &type, &time_ms);
    // The returned length delimits the bytes copied; the end frame returns 0, so its bytes are
    // empty.
    frames.push_back({type, time_ms, std::vector<uint8_t>(buffer.begin(), buffer.begin() + length)});
    if (type == kFrameEnd) break;
  }
  return frames;
}

// Frames the channel pushed to the double, filtered by kind. The tests use 0 for the main stream,
// 1 for the sub stream and 2 for sound.
std::vector<std::vector<uint8_t>> live_frames_of_kind(int kind) {
  std::vector<std::vector<uint8_t>> out;
  for (const PinewellFrame& f : PinewellDouble::instance().frames())
    if (f.kind == kind) out.push_back(f.bytes);
  return out;
}

std::vector<std::vector<uint8_t>> history_bytes(const std::vector<HistoryFrame>& frames,
                                                std::set<int> types) {
  std::vector<std::vector<uint8_t>> out;
  for (const HistoryFrame& f : frames)
    if (types.count(f.type)) out.push_back(f.bytes);
  return out;
}

// Whether `part` occurs in `whole` as a run of consecutive elements.
bool contiguous_in(const std::vector<std::vector<uint8_t>>& part,
                   const std::vector<std::vector<uint8_t>>& whole) {
  // An empty part counts as found. std::search looks for the frames as one consecutive run, so a
  // history that dropped, repeated or reordered a live frame fails.
  if (part.empty()) return true;
  return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The real capture, counted: a restart is told by the count, never by the
// object's address, which the allocator may hand out again.
std::atomic<int> capture_starts{0};
// Counts each attempt before delegating to the default factory, so a start that fails is counted
// too.
CameraCapture* counted_capture_start(const PcCameraFields* camera, const StreamSizes* sizes,
                                     RawFanout* fanout, RawFrameCallback callback) {
  capture_starts.fetch_add(1);
  return default_pipeline_factories().capture_start(camera, sizes, fanout, callback);
}

class ChannelCallbacks : public ::testing::Test {
 protected:
  // Sets the virtual camera and audio environment before any channel starts, and resets the
  // sysconf cache and the double so records, calls and frames belong to this test alone. It
  // installs the counting capture factory. Message boxes are collected and answered IDOK so none
  // blocks; TearDown expects none.
  void SetUp() override {
    set_camera_picture(kStillPicture);
    setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    PinewellDouble::instance().reset();
    PipelineFactories factories = default_pipeline_factories();
    factories.capture_start = counted_capture_start;
    set_pipeline_factories(factories);
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  // Channels are stopped before the handler is removed and the environment is cleared, so a box
  // raised while stopping still lands in `boxes` and fails the final check.
  void TearDown() override {
    stop_and_forget_every_channel();
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    platform::reset_virtual_camera_controls();
    EXPECT_TRUE(boxes.empty());
  }

  // Describes the virtual camera as "Test Camera=<graph>", the picture it produces from then on.
  static void set_camera_picture(const std::string& graph) {
    setenv("TARNWICK_VIRTUAL_CAMERAS", (std::string(kCameraName) + "=" + graph).c_str(), 1);
  }

  // A configured camera, its file written as the settings pages write it.
  static void configure(int ch, CameraType type, const char* gbk_name) {
    // Resets the table entry and sets the type before camera_record_defaults, so the defaults are
    // applied for that type. The name is copied as given, in GBK bytes, cut to the field. An
    // ASSERT here returns from configure only, not from the calling test.
    CameraRecord& camera = camera_table[ch];
    camera = CameraRecord{};
    channel_test_support::number_cameras();
    camera.type = type;
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof(camera.name), "%s", gbk_name);
    if (type == kCameraPc) camera.source.pc.device_number = 1;
    if (type == kCameraOnvif) {
      std::snprintf(camera.source.onvif.ip, sizeof(camera.source.onvif.ip), "192.0.2.7");
      camera.source.onvif.port = 80;
    }
    ASSERT_EQ(camera_record_save(ch, &camera), 0);
  }

  // Returns the first record the double holds for the channel. If there is none, it records a
  // failure and returns a zeroed record whose callbacks are null.
  static ChannelRecord registered_record(int ch) {
    for (const ChannelRecord& r : PinewellDouble::instance().records())
      if (r.channel == ch) return r;
    ADD_FAILURE() << "channel " << ch << " was never registered";
    return ChannelRecord{};
  }

  // Each test gets its own home folder; the record and snapshot folders below are built from
  // home.path().
  TempHome home;
  std::vector<std::string> boxes;
};

// ---- the record --------------------------------------------------------------

TEST_F(ChannelCallbacks, RegistrationCarriesTheModelBlockAndAllTwentyCallbacks) {
  // The name literal is compiled to GBK; the registered record must carry it as UTF-8.
  configure(3, kCameraOnvif, "大门");
  ASSERT_EQ(start_channel(3), 0);
  ASSERT_TRUE(PinewellDouble::instance().registered(3));
  ChannelRecord r = registered_record(3);

  EXPECT_EQ(r.user, user_of(3));
  EXPECT_EQ(r.channel, 3);
  EXPECT_EQ(std::string(r.name), utf8(u8"大门"));
  // The model block is compared byte for byte over its 24 bytes against the expected table.
  uint8_t model[24];
  std::memcpy(model, &r.model, sizeof(model));
  EXPECT_EQ(std::vector<uint8_t>(model, model + 24),
            from_hex("50 43 43 41 4d 00 00 00 00 00 00 00 00 00 00 00"  // "PCCAM"
                     "62 00 00 00 01 00 02 00"));                        // 98, 1, 2
  // A freshly filled record is the reference. Comparing PINEWELL_CALLBACK_COUNT pointers from
  // on_start onward checks the whole callback block at once, with the named checks below as spot
  // checks at its start, middle and end.
  ChannelRecord expected{};
  fill_channel_callbacks(&expected);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&r) + offsetof(ChannelRecord, on_start),
                        reinterpret_cast<const char*>(&expected) + offsetof(ChannelRecord, on_start),
                        PINEWELL_CALLBACK_COUNT * sizeof(void*)),
            0);
  EXPECT_EQ(r.on_start, channel_on_start);
  EXPECT_EQ(r.playback_read, channel_playback_read);
  EXPECT_EQ(r.snapshot_list_close, channel_snapshot_list_close);

  // A user value that is no channel's reaches nothing.
  int dummy = 0;
  // Tries both a null pointer and the address of an unrelated local.
  for (void* user : {static_cast<void*>(nullptr), static_cast<void*>(&dummy)}) {
    int32_t days[31];
    // Prefilled with 7, so a count of 31 sevens afterwards shows that neither calendar wrote
    // anything.
    std::fill(days, days + 31, 7);
    r.record_calendar(user, 2024, 2, days);
    r.snapshot_calendar(user, 2024, 2, days);
    EXPECT_EQ(std::count(days, days + 31, 7), 31);
    EXPECT_EQ(r.request_key_frame(user, 0), 0);
    // Year, month and day, then the start and end of a window in milliseconds of the day; 86399999
    // is 24 × 3600 × 1000 − 1, the last millisecond.
    const int32_t window[5] = {2024, 2, 3, 0, 86399999};
    // 0 means nothing was opened.
    EXPECT_EQ(r.playback_open(user, window, 0, 1), 0u);
    // Even the widest time range gives no list to an unknown user.
    EXPECT_EQ(r.snapshot_list_open(user, 0, 0xFFFFFFFF), nullptr);
    std::vector<ConfigItem> items = stale_items({kKeyDirection, kKeyPassword});
    r.get_items(user, items.data(), int(items.size()));
    // The password item keeps all 255 stale bytes: no password is handed to an unknown user.
    EXPECT_EQ(value(items[1]), std::string(255, 'x'));
  }
  EXPECT_EQ(r.on_start(user_of(3)), 0);
  EXPECT_EQ(r.on_stop(user_of(3)), 0);
  r.device_control(user_of(3), 1, 2);  // no camera offers any control

  // A set with no item, or from an unknown user, changes nothing but the
  // file: the camera file is written for the channel whatever came.
  std::remove(camera_file_path(3).c_str());
  r.set_items(&dummy, nullptr, 0);
  EXPECT_FALSE(fs::exists(camera_file_path(3)));
  r.set_items(user_of(3), nullptr, 0);
  // With the channel's own user and no items, the file is written anyway. Its bytes must equal the
  // in-memory table entry exactly.
  ASSERT_TRUE(fs::exists(camera_file_path(3)));
  EXPECT_EQ(read_file(camera_file_path(3)),
            std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&camera_table[3]),
                                 reinterpret_cast<const uint8_t*>(&camera_table[3] + 1)));
}

// ---- settings ----------------------------------------------------------------

TEST_F(ChannelCallbacks, OnvifCameraKeepsTheLibrarysValuesForCaptureKeysAndStoresItsFlip) {
  configure(5, kCameraOnvif, "Gate");
  // Motion by periods and recording never, so the two switch answers below differ.
  camera_table[5].motion.mode = kScheduleByPeriods;
  camera_table[5].record_schedule.mode = kScheduleNever;
  ASSERT_EQ(start_channel(5), 0);
  ChannelRecord r = registered_record(5);

  std::vector<ConfigItem> items =
      stale_items({kKeyDirection, kKeyCameraName, kKeyAlarm, kKeyRecord, "KEY_OTHER"});
  r.get_items(user_of(5), items.data(), int(items.size()));
  // An ONVIF channel has no capture to answer direction and name from, so those items and the
  // unknown key stay as the library filled them.
  EXPECT_EQ(value(items[0]), std::string(255, 'x')) << "no capture: left as the library put it";
  EXPECT_EQ(value(items[1]), std::string(255, 'x'));
  EXPECT_EQ(value(items[2]), kKeyOn) << "by periods counts as on";
  EXPECT_EQ(value(items[3]), kKeyOff);
  EXPECT_EQ(value(items[4]), std::string(255, 'x'));
  // The on and off answers are shorter than the stale text, so the bytes after them must have been
  // cleared.
  EXPECT_TRUE(value_clean_after_text(items[2]));
  EXPECT_TRUE(value_clean_after_text(items[3]));

  // Sent as UTF-8; the name is stored in the table and the file as GBK.
  std::vector<ConfigItem> set = {item(kKeyDirection, kNegativeDirection),
                                 item(kKeyCameraName, utf8(u8"侧门"))};
  r.set_items(user_of(5), set.data(), int(set.size()));
  EXPECT_EQ(camera_table[5].source.onvif.flip, 1);
  EXPECT_STREQ(camera_table[5].name, "侧门");
  CameraRecord file = camera_file(5);
  EXPECT_EQ(file.source.onvif.flip, 1);
  EXPECT_STREQ(file.name, "侧门");
  EXPECT_STREQ(file.source.onvif.ip, "192.0.2.7") << "the rest of the record stays";
  EXPECT_EQ(updatename_calls(), (std::vector<std::string>{"updatename 5 " + utf8(u8"侧门"),
                                                          "updatename 5 " + utf8(u8"侧门")}))
      << "as received, then once more by the rename";
}

// Seeds non-default values: snapshot interval 17 and record period 60 to 120. They must survive
// every switch below.
TEST_F(ChannelCallbacks, EverySettingReachesTheTableTheFileAndTheLiveObjects) {
  configure(2, kCameraPc, "前门");
  camera_table[2].motion.mode = kScheduleByPeriods;
  camera_table[2].motion.snapshot_interval = 17;
  camera_table[2].record_schedule.mode = kScheduleByPeriods;
  camera_table[2].record_schedule.periods[0] = {60, 120};
  ASSERT_EQ(start_channel(2), 0);
  ChannelRecord r = registered_record(2);
  void* user = user_of(2);
  // Every read also checks that the answer cleared the bytes after its text.
  auto get = [&](const std::string& key) {
    std::vector<ConfigItem> items = stale_items({key});
    r.get_items(user, items.data(), 1);
    EXPECT_TRUE(value_clean_after_text(items[0])) << key;
    return value(items[0]);
  };
  auto set = [&](const std::string& key, const std::string& text) {
    ConfigItem i = item(key, text);
    r.set_items(user, &i, 1);
  };

  // What the viewer reads first.
  std::vector<ConfigItem> items = stale_items(
      {kKeyDirection, kKeyAlarm, kKeyRecord, kKeyPassword, kKeyCameraName, "KEY_OTHER"});
  r.get_items(user, items.data(), int(items.size()));
  EXPECT_EQ(value(items[0]), kForwardDirection);
  EXPECT_EQ(value(items[1]), kKeyOn);
  EXPECT_EQ(value(items[2]), kKeyOn);
  EXPECT_EQ(value(items[3]), stored_password());
  // The password is not empty, so a stored one already exists before any set.
  EXPECT_FALSE(value(items[3]).empty());
  EXPECT_EQ(value(items[4]), utf8(u8"前门"));
  EXPECT_EQ(value(items[5]), std::string(255, 'x')) << "unknown keys are the library's";
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(value_clean_after_text(items[i])) << i;

  // Direction: only "FORWARD_DIRECTION" is forward.
  const struct {
    const char* value;
    int flip;
  } directions[] = {{kNegativeDirection, 1}, {kForwardDirection, 0}, {"", 1},
                    {kForwardDirection, 0},  {"x", 1}};
  for (const auto& d : directions) {
    set(kKeyDirection, d.value);
    EXPECT_EQ(camera_table[2].source.pc.flip, d.flip) << d.value;
    EXPECT_EQ(camera_file(2).source.pc.flip, d.flip) << d.value;
    StreamSizes sizes = stream_sizes(2);
    EXPECT_EQ(sizes.flip, d.flip) << d.value;
    EXPECT_EQ(sizes.main_resolution, 2);
    EXPECT_EQ(sizes.sub_resolution, 0);
    EXPECT_EQ(get(kKeyDirection), d.flip ? kNegativeDirection : kForwardDirection);
  }

  // Motion and recording switches: on means always, whatever schedule the
  // camera had; the rest of the configuration stays.
  for (const char* key : {kKeyAlarm, kKeyRecord}) {
    const bool alarm = std::strcmp(key, kKeyAlarm) == 0;
    auto table_mode = [&] {
      return alarm ? camera_table[2].motion.mode : camera_table[2].record_schedule.mode;
    };
    auto file_mode = [&] {
      CameraRecord f = camera_file(2);
      return alarm ? f.motion.mode : f.record_schedule.mode;
    };
    auto live_mode = [&] { return alarm ? detector_config(2).mode : recorder_schedule(2).mode; };
    // The schedule starts by periods, so the first "on" visibly turns it into always (mode 1).
    ASSERT_EQ(live_mode(), kScheduleByPeriods) << key;
    const struct {
      const char* value;
      int mode;
    } switches[] = {{kKeyOn, 1}, {kKeyOff, 0}, {"x", 1}, {kKeyOff, 0}, {"", 1}};
    for (const auto& s : switches) {
      set(key, s.value);
      EXPECT_EQ(table_mode(), s.mode) << key << " " << s.value;
      EXPECT_EQ(file_mode(), s.mode) << key << " " << s.value;
      EXPECT_EQ(live_mode(), s.mode) << key << " " << s.value;
      EXPECT_EQ(get(key), s.mode ? kKeyOn : kKeyOff);
    }
  }
  // After all the switches, the seeded interval and period end are untouched.
  EXPECT_EQ(detector_config(2).snapshot_interval, 17);
  EXPECT_EQ(recorder_schedule(2).periods[0].end_minute, 120u);

  // Password: kept whole or not at all.
  set(kKeyPassword, "new pass");
  EXPECT_EQ(stored_password(), "new pass");
  // The empty text and 32 characters are both refused; 31 characters, the most a 32-byte buffer
  // holds with its terminator, is kept.
  for (const std::string& refused : {std::string(), std::string(32, 'a')}) {
    set(kKeyPassword, refused);
    EXPECT_EQ(stored_password(), "new pass") << refused.size();
  }
  set(kKeyPassword, std::string(31, 'b'));
  EXPECT_EQ(get(kKeyPassword), std::string(31, 'b'));
  // Dropping the cache forces a reread from sys.conf, which shows the password was written there
  // and not only cached.
  sysconf_reset_cache_for_test();
  EXPECT_EQ(stored_password(), std::string(31, 'b')) << "written to sys.conf";

  // Name: the same name is no rename; empty or broken names are ignored.
  const int starts = capture_starts.load();
  set(kKeyCameraName, utf8(u8"前门"));
  EXPECT_EQ(capture_starts.load(), starts) << "no restart";
  EXPECT_EQ(updatename_calls(), (std::vector<std::string>{"updatename 2 " + utf8(u8"前门")}));
  // An empty text, a lead byte followed by a plain character, an encoded surrogate and a code
  // point past U+10FFFF. Each must leave the name, the updatename count and the capture count
  // unchanged.
  for (const std::string& broken : {std::string(), std::string("\xC3\x28"),
                                    std::string("A\xED\xA0\x80"), std::string("\xF4\x90\x80\x80")}) {
    set(kKeyCameraName, broken);
    EXPECT_STREQ(camera_table[2].name, "前门");
  }
  EXPECT_EQ(updatename_calls().size(), 1u);
  EXPECT_EQ(capture_starts.load(), starts);

  set(kKeyCameraName, utf8(u8"后院 Cam"));
  EXPECT_STREQ(camera_table[2].name, "后院 Cam");
  EXPECT_STREQ(camera_file(2).name, "后院 Cam");
  EXPECT_NE(channel_runtime_table[2].camera_capture, nullptr);
  // A real rename restarts the capture once and reports the name twice.
  EXPECT_EQ(capture_starts.load(), starts + 1) << "restarted with the new name";
  EXPECT_EQ(get(kKeyCameraName), utf8(u8"后院 Cam"));
  EXPECT_EQ(updatename_calls(), (std::vector<std::string>{"updatename 2 " + utf8(u8"前门"),
                                                          "updatename 2 " + utf8(u8"后院 Cam"),
                                                          "updatename 2 " + utf8(u8"后院 Cam")}));
  // The last direction set above was "x", which gives flip 1; the new capture must pick that up
  // from the stored record.
  EXPECT_EQ(stream_sizes(2).flip, 1) << "the restarted capture keeps the stored flip";
  EXPECT_EQ(stall_flags[2].load(), 0);

  // A name longer than the field is cut at a character, never inside one.
  std::string long_name = "a";
  for (int i = 0; i < 80; ++i) long_name += utf8(u8"门");
  set(kKeyCameraName, long_name);
  EXPECT_EQ(std::strlen(camera_table[2].name), 127u);
  EXPECT_EQ(platform::gbk_to_utf8(camera_table[2].name), "a" + long_name.substr(1, 63 * 3));
}

TEST_F(ChannelCallbacks, ViewersReadingWhileTheChannelIsRenamedSeeWholeObjects) {
  configure(6, kCameraPc, "One");
  ASSERT_EQ(start_channel(6), 0);
  ChannelRecord r = registered_record(6);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  // A second thread reads the name and requests key frames while the main thread renames the
  // channel, each rename restarting the capture. Every read must see "One" or "Two" whole, never a
  // torn or mixed value.
  std::thread viewer([&] {
    while (!done) {
      std::vector<ConfigItem> items = stale_items({kKeyCameraName, kKeyDirection});
      r.get_items(user_of(6), items.data(), 2);
      const std::string name = value(items[0]);
      EXPECT_TRUE(name == "One" || name == "Two") << name;
      r.request_key_frame(user_of(6), 1);
      ++reads;
    }
  });
  for (const char* name : {"Two", "One", "Two"}) {
    ConfigItem i = item(kKeyCameraName, name);
    r.set_items(user_of(6), &i, 1);
  }
  // Waits until the viewer has made more than ten reads. The result is not asserted, so after 20 s
  // the thread is stopped regardless.
  wait_until([&] { return reads > 10; });
  done = true;
  viewer.join();
  EXPECT_STREQ(camera_table[6].name, "Two");
  EXPECT_EQ(stall_flags[6].load(), 0);
}

TEST_F(ChannelCallbacks, RenameWhoseCaptureCannotRestartRaisesTheStallFlag) {
  configure(4, kCameraPc, "Porch");
  ASSERT_EQ(start_channel(4), 0);
  ChannelRecord r = registered_record(4);
  // With the virtual camera gone, the capture cannot restart after the rename.
  platform::set_virtual_camera_present(kCameraName, false);

  ConfigItem rename = item(kKeyCameraName, "Porch 2");
  r.set_items(user_of(4), &rename, 1);
  // The name still reaches the table and the file, while the capture pointer is left null and the
  // stall flag is raised.
  EXPECT_EQ(stall_flags[4].load(), 1) << "the watchdog rebuilds the channel";
  EXPECT_STREQ(camera_table[4].name, "Porch 2");
  EXPECT_STREQ(camera_file(4).name, "Porch 2");
  EXPECT_EQ(channel_runtime_table[4].camera_capture, nullptr);

  // Until then the callbacks find no objects and leave everything alone.
  std::vector<ConfigItem> items = stale_items({kKeyDirection, kKeyAlarm, kKeyCameraName});
  // With its objects gone, the channel answers nothing, not even the motion switch, and every item
  // keeps its stale bytes.
  r.get_items(user_of(4), items.data(), 3);
  for (const ConfigItem& i : items) EXPECT_EQ(value(i), std::string(255, 'x'));
  EXPECT_EQ(r.request_key_frame(user_of(4), 0), 0);

  // What the watchdog does once the camera is back.
  platform::set_virtual_camera_present(kCameraName, true);
  // A stop and a restart, as the watchdog performs them. The record is fetched again after the
  // restart before it is used.
  ASSERT_EQ(stop_channel(4), 0);
  ASSERT_EQ(restart_channel(4), 0);
  r = registered_record(4);
  items = stale_items({kKeyCameraName});
  r.get_items(user_of(4), items.data(), 1);
  EXPECT_EQ(value(items[0]), "Porch 2");
}

// ---- recordings, history and snapshots ---------------------------------------

TEST_F(ChannelCallbacks, CalendarsHistoryAndSnapshotsMatchWhatTheChannelStored) {
  // The noisy picture makes the detector take snapshots, and the sine source gives the channel a
  // sound stream (kind 2). Recording and motion are set to always, with a one-second snapshot
  // interval.
  set_camera_picture(kMovingPicture);
  setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
  configure(1, kCameraPc, "Yard");
  camera_table[1].record_schedule.mode = kScheduleAlways;
  camera_table[1].motion.mode = kScheduleAlways;
  camera_table[1].motion.snapshot_interval = 1;
  ASSERT_EQ(start_channel(1), 0);
  ChannelRecord r = registered_record(1);
  void* user = user_of(1);
  const std::string record_folder = home.path() + "/Tarnwick/record/chl1";
  const std::string snapshot_folder = home.path() + "/Tarnwick/md/ch1";

  // Key frames on request, on either stream.
  for (int stream : {0, 1, 0, 1}) {
    const size_t before = live_frames_of_kind(stream).size();
    EXPECT_EQ(r.request_key_frame(user, stream), 0);
    ASSERT_TRUE(wait_until([&] { return live_frames_of_kind(stream).size() >= before + 3; }));
    int key_at = -1;
    std::vector<PinewellFrame> frames;
    // The index `before` still lines up with this list because the double's frames of a kind only
    // grow.
    for (const PinewellFrame& f : PinewellDouble::instance().frames())
      if (f.kind == stream) frames.push_back(f);
    for (size_t i = before; i < before + 3 && key_at < 0; ++i)
      if (frames[i].frame_type == kFrameKey) key_at = int(i - before);
    EXPECT_GE(key_at, 0) << "stream " << stream;
  }

  // Record and watch until a snapshot with its thumbnail is there, then
  // switch both off as a viewer would, so that the files hold still.
  ASSERT_TRUE(wait_until([&] {
    std::vector<std::string> pictures = snapshot_pictures(snapshot_folder);
    return live_frames_of_kind(1).size() >= 25 && !pictures.empty() &&
           fs::exists(snapshot_folder + "/" + pictures[0].substr(0, 15) + "_thumbnail.jpg");
  }));
  std::vector<ConfigItem> off = {item(kKeyRecord, kKeyOff), item(kKeyAlarm, kKeyOff)};
  r.set_items(user, off.data(), 2);
  EXPECT_EQ(camera_file(1).record_schedule.mode, 0);
  EXPECT_EQ(camera_file(1).motion.mode, 0);
  // The recorder closes its file with the next frame; a snapshot under way
  // finishes with its thumbnail.
  std::vector<std::string> settled;
  // Compares each listing with the one taken 300 ms earlier, and finishes once two listings in a
  // row match and no ".part" file is left. The first pass compares with an empty list, so it
  // cannot finish at once unless the folder is empty.
  ASSERT_TRUE(wait_until([&] {
    std::vector<std::string> now = file_names(snapshot_folder);
    const bool same = now == settled;
    settled = now;
    std::this_thread::sleep_for(300ms);
    return same && std::none_of(now.begin(), now.end(), [](const std::string& n) {
             return n.find(".part") != std::string::npos;
           });
  }));

  // The recording calendar: the days that have day folders.
  std::vector<std::string> days_recorded;
  // The day folders are named "YYYY-MM-DD"; the earliest one is checked.
  for (const auto& entry : fs::directory_iterator(record_folder))
    if (entry.is_directory()) days_recorded.push_back(entry.path().filename().string());
  std::sort(days_recorded.begin(), days_recorded.end());
  ASSERT_FALSE(days_recorded.empty());
  const std::string day = days_recorded.front();  // "YYYY-MM-DD"
  const int year = std::stoi(day.substr(0, 4)), month = std::stoi(day.substr(5, 2)),
            mday = std::stoi(day.substr(8, 2));
  int32_t days[31];
  // Prefilled with 9, so every entry must be written as 0 or 1; a month with no recording gives 31
  // zeros, not nines.
  std::fill(days, days + 31, 9);
  r.record_calendar(user, year, month, days);
  for (int d = 1; d <= 31; ++d) {
    char name[40];  // room for any year, as the compiler reckons
    std::snprintf(name, sizeof(name), "%04d-%02d-%02d", year, month, d);
    const bool has = std::count(days_recorded.begin(), days_recorded.end(), name) > 0;
    EXPECT_EQ(days[d - 1], has ? 1 : 0) << name;
  }
  std::fill(days, days + 31, 9);
  r.record_calendar(user, 2001, 1, days);
  EXPECT_EQ(std::count(days, days + 31, 0), 31);

  // History by time over the whole day, sub stream with sound: the frames
  // are the sub stream's and the sound's as the channel handed them on.
  const int32_t whole_day[5] = {year, month, mday, 0, 86399999};
  // Sub stream with sound over the whole day. The test takes only values above 2 as a handle.
  const uintptr_t opened = r.playback_open(user, whole_day, 1, 1);
  ASSERT_GT(opened, 2u);
  PinewellHandle handle = reinterpret_cast<PinewellHandle>(opened);
  const auto* spans = static_cast<const SpanList*>(r.playback_spans(handle));
  ASSERT_NE(spans, nullptr);
  ASSERT_GE(spans->count, 1u);
  // The start of the first span and the end of the last span bound the checks below.
  const uint32_t span_start = spans->spans[0].start_ms;
  const uint32_t span_end = spans->spans[spans->count - 1].end_ms;
  EXPECT_LE(span_start, span_end);

  std::vector<HistoryFrame> history = read_history(handle, r);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().type, kFrameEnd);
  EXPECT_TRUE(history.back().bytes.empty());
  int32_t type = -1;
  uint32_t time_ms = 0;
  std::vector<uint8_t> buffer(PINEWELL_PLAYBACK_FRAME_CAPACITY);
  // A read after the end returns length 0 and the end type again.
  EXPECT_EQ(r.playback_read(handle, buffer.data(), &type, &time_ms), 0);
  EXPECT_EQ(type, kFrameEnd) << "and so on after the end";
  history.pop_back();
  ASSERT_GE(history.size(), 20u);
  EXPECT_EQ(history.front().type, kFrameKey) << "a history begins on a key frame";
  for (const HistoryFrame& f : history) {
    EXPECT_TRUE(f.type == kFrameKey || f.type == kFrameOther || f.type == kFrameAudio) << f.type;
    // Allows one second either way. Adding to time_ms, rather than subtracting from span_start,
    // keeps the unsigned values from wrapping below zero.
    EXPECT_GE(f.time_ms + 1000, span_start);
    EXPECT_LE(f.time_ms, span_end + 1000);
  }
  const auto sub_video = history_bytes(history, {kFrameKey, kFrameOther});
  const auto sound = history_bytes(history, {kFrameAudio});
  const auto live_sub = live_frames_of_kind(1);
  ASSERT_GE(sub_video.size(), 20u);
  EXPECT_FALSE(sound.empty());
  // The history's sub video must appear as one consecutive run of the live sub frames, and its
  // sound as a run of the live sound frames.
  EXPECT_TRUE(contiguous_in(sub_video, live_sub));
  EXPECT_TRUE(contiguous_in(sound, live_frames_of_kind(2)));

  // The same history switched to the main stream without sound.
  EXPECT_EQ(r.playback_set_stream(handle, 0), 0);
  EXPECT_EQ(r.playback_set_audio(handle, 0), 0);
  EXPECT_EQ(r.playback_seek(handle, span_start), 0);
  std::vector<HistoryFrame> main_history = read_history(handle, r);
  EXPECT_EQ(main_history.back().type, kFrameEnd);
  main_history.pop_back();
  ASSERT_GE(main_history.size(), 10u);
  EXPECT_EQ(main_history.front().type, kFrameKey);
  const auto main_video = history_bytes(main_history, {kFrameKey, kFrameOther});
  EXPECT_EQ(main_video.size(), main_history.size()) << "no sound";
  EXPECT_TRUE(contiguous_in(main_video, live_frames_of_kind(0)));
  EXPECT_EQ(r.playback_close(handle), 0);

  // A day without recordings opens nothing.
  const int32_t empty_day[5] = {2001, 1, 1, 0, 86399999};
  // A day with no day folder returns 0, not a handle.
  EXPECT_EQ(r.playback_open(user, empty_day, 0, 1), 0u);

  // Snapshots: the detector's, and one of an earlier month put beside them.
  std::vector<std::string> pictures = snapshot_pictures(snapshot_folder);
  ASSERT_FALSE(pictures.empty());
  // `pictures` was listed before this copy, so the copy is not among the expected names. Its
  // February 2024 stamp must mark only the 3rd in that month's calendar, showing the calendar
  // follows the file names.
  fs::copy_file(snapshot_folder + "/" + pictures[0], snapshot_folder + "/20240203_101010.jpg");
  std::fill(days, days + 31, 9);
  r.snapshot_calendar(user, 2024, 2, days);
  for (int d = 1; d <= 31; ++d) EXPECT_EQ(days[d - 1], d == 3 ? 1 : 0) << d;
  // The "YYYYMM" of the earliest picture. A day must be marked exactly when some picture name
  // starts with "YYYYMMDD_".
  const std::string month_prefix = pictures[0].substr(0, 6);
  std::fill(days, days + 31, 9);
  r.snapshot_calendar(user, std::stoi(month_prefix.substr(0, 4)),
                      std::stoi(month_prefix.substr(4, 2)), days);
  for (int d = 1; d <= 31; ++d) {
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%s%02d_", month_prefix.c_str(), d);
    const bool has = std::any_of(pictures.begin(), pictures.end(), [&](const std::string& p) {
      return p.rfind(prefix, 0) == 0;
    });
    EXPECT_EQ(days[d - 1], has ? 1 : 0) << prefix;
  }

  const uint32_t first = seconds_of_stamp(pictures.front());
  const uint32_t last = seconds_of_stamp(pictures.back());
  // The range from the first to the last stamp must list exactly the pictures found, in the same
  // order and with the same times.
  PinewellHandle list = r.snapshot_list_open(user, first, last);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(r.snapshot_count(list), int(pictures.size()));
  for (int i = 0; i < int(pictures.size()); ++i) {
    uint32_t seconds = 0;
    EXPECT_EQ(r.snapshot_time(list, i, &seconds), 0);
    EXPECT_EQ(seconds, seconds_of_stamp(pictures[i])) << pictures[i];
  }
  uint32_t seconds = 0;
  // Both the index equal to the count and -1 are out of range and return -1.
  EXPECT_EQ(r.snapshot_time(list, int(pictures.size()), &seconds), -1);
  EXPECT_EQ(r.snapshot_time(list, -1, &seconds), -1);

  std::vector<uint8_t> picture(2 * 1024 * 1024);
  const std::string stem = snapshot_folder + "/" + pictures[0].substr(0, 15);
  const std::vector<uint8_t> picture_file = read_file(stem + ".jpg");
  const std::vector<uint8_t> thumbnail_file = read_file(stem + "_thumbnail.jpg");
  // Kind 0 reads the picture and kind 1 the thumbnail; each must equal its file and begin with the
  // JPEG start-of-image marker FF D8. A buffer one byte short returns -1 and sets the size to 0.
  for (int kind : {0, 1}) {
    const std::vector<uint8_t>& expected = kind == 0 ? picture_file : thumbnail_file;
    uint32_t size = uint32_t(picture.size());
    ASSERT_EQ(r.snapshot_read(list, 0, picture.data(), &size, kind), 0) << kind;
    EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.begin() + size), expected) << kind;
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    size = uint32_t(expected.size() - 1);
    EXPECT_EQ(r.snapshot_read(list, 0, picture.data(), &size, kind), -1) << "one byte short";
    EXPECT_EQ(size, 0u);
  }
  uint32_t size = uint32_t(picture.size());
  EXPECT_EQ(r.snapshot_read(list, r.snapshot_count(list), picture.data(), &size, 0), -1);
  EXPECT_EQ(r.snapshot_list_close(list), 0);

  // The whole of 2024-02-03 lists only the copied picture, with the time from its name.
  list = r.snapshot_list_open(user, uint32_t(motion_test::local_seconds(2024, 2, 3, 0, 0, 0)),
                              uint32_t(motion_test::local_seconds(2024, 2, 3, 23, 59, 59)));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(r.snapshot_count(list), 1);
  EXPECT_EQ(r.snapshot_time(list, 0, &seconds), 0);
  EXPECT_EQ(seconds, uint32_t(motion_test::local_seconds(2024, 2, 3, 10, 10, 10)));
  EXPECT_EQ(r.snapshot_list_close(list), 0);
}

TEST_F(ChannelCallbacks, HistoryFramesFillTheLibrarysWholeBufferAndLongerOnesArePassedOver) {
  // An ONVIF camera has no capture: its recorder stores only what comes here.
  configure(7, kCameraOnvif, "Dock");
  ASSERT_EQ(start_channel(7), 0);
  ChannelRecord r = registered_record(7);
  // Frames are written to the recorder directly, filled with distinct bytes, at t, t + 40 and t +
  // 80 ms of the day.
  Recorder* recorder = channel_runtime_table[7].recorder;
  ASSERT_NE(recorder, nullptr);
  const platform::LocalTime now = platform::local_now();
  auto frame = [](size_t length, uint8_t fill) { return std::vector<uint8_t>(length, fill); };
  const std::vector<uint8_t> fits = frame(PINEWELL_PLAYBACK_FRAME_CAPACITY, 0xA1);
  const std::vector<uint8_t> too_long = frame(PINEWELL_PLAYBACK_FRAME_CAPACITY + 1, 0xB2);
  const std::vector<uint8_t> small = frame(100, 0xC3);
  const uint32_t t = now.ms_of_day();
  recorder->write_frame(recorder->state, kStreamMain, kFrameKey, fits.data(), int(fits.size()), t);
  recorder->write_frame(recorder->state, kStreamMain, kFrameKey, too_long.data(),
                        int(too_long.size()), t + 40);
  recorder->write_frame(recorder->state, kStreamMain, kFrameOther, small.data(),
                        int(small.size()), t + 80);
  // Recording off: the next frame closes the file instead of being stored.
  ConfigItem off = item(kKeyRecord, kKeyOff);
  // With recording off, the frame at t + 120 closes the file instead of being stored.
  r.set_items(user_of(7), &off, 1);
  recorder->write_frame(recorder->state, kStreamMain, kFrameOther, small.data(),
                        int(small.size()), t + 120);

  const int32_t whole_day[5] = {now.year, now.month, now.day, 0, 86399999};
  const uintptr_t opened = r.playback_open(user_of(7), whole_day, 0, 0);
  ASSERT_GT(opened, 2u);
  PinewellHandle handle = reinterpret_cast<PinewellHandle>(opened);
  std::vector<HistoryFrame> history = read_history(handle, r);
  // Three results: the frame exactly as long as the buffer, the small frame and the end. The frame
  // one byte longer is skipped entirely.
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].type, kFrameKey);
  EXPECT_EQ(history[0].time_ms, t);
  EXPECT_EQ(history[0].bytes, fits) << "as long as the library's buffer: delivered whole";
  EXPECT_EQ(history[1].type, kFrameOther);
  EXPECT_EQ(history[1].bytes, small) << "one byte longer: passed over, never cut";
  EXPECT_EQ(history[2].type, kFrameEnd);
  EXPECT_EQ(r.playback_close(handle), 0);
}

// ---- text at the boundary ----------------------------------------------------

TEST(BoundaryText, ConvertsBetweenGbkAndUtf8WithoutATerminator) {
  // Plain literals are compiled to GBK, so this holds the GBK bytes of the same text.
  const std::string gbk = "摄像头 1";  // compiled to GBK
  const std::string utf = utf8(u8"摄像头 1");
  char out[64];
  // Prefilled with 'Z', so the byte after the converted text shows that no terminator was written.
  std::memset(out, 'Z', sizeof(out));
  ASSERT_TRUE(ansi_to_utf8(out, sizeof(out), gbk.data(), gbk.size()));
  EXPECT_EQ(std::string(out, utf.size()), utf);
  EXPECT_EQ(out[utf.size()], 'Z') << "no terminator";
  std::memset(out, 'Z', sizeof(out));
  ASSERT_TRUE(utf8_to_ansi(out, sizeof(out), utf.data(), utf.size()));
  EXPECT_EQ(std::string(out, gbk.size()), gbk);
  EXPECT_EQ(out[gbk.size()], 'Z');

  // Failures zero the first 4 bytes.
  const struct {
    const char* name;
    std::string text;
    size_t capacity;
  } failures[] = {
      {"cut sequence", "ab\xE6\x91", 64},       {"stray continuation", "\x80", 64},
      {"overlong slash", "\xC0\xAF", 64},       {"surrogate", "\xED\xA0\x80", 64},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 64}, {"no room", utf, gbk.size() - 1},
  };
  for (const auto& f : failures) {
    std::memset(out, 'Z', sizeof(out));
    EXPECT_FALSE(utf8_to_ansi(out, f.capacity, f.text.data(), f.text.size())) << f.name;
    EXPECT_EQ(std::string(out, 5), std::string("\0\0\0\0Z", 5)) << f.name;
  }
  std::memset(out, 'Z', sizeof(out));
  // The same rule holds the other way: a UTF-8 capacity one byte short fails and zeroes the first
  // four bytes.
  EXPECT_FALSE(ansi_to_utf8(out, utf.size() - 1, gbk.data(), gbk.size()));
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));

  EXPECT_TRUE(valid_utf8("", 0));
  EXPECT_TRUE(valid_utf8(utf.data(), utf.size()));
  // A four-byte sequence below U+10FFFF is valid, unlike the one past it above.
  const std::string four_byte = utf8(u8"\U0001F600");
  EXPECT_TRUE(valid_utf8(four_byte.data(), four_byte.size()));

  // Cutting GBK text keeps whole characters.
  const std::string mixed = "a摄像";  // 1 + 2 + 2 bytes
  // Returns the longest prefix of whole characters within the limit. A limit of 4 would split the
  // second two-byte character, so 3 is returned. A limit of 2 would split the first, so 1 is
  // returned. A limit past the end gives the whole length, 5.
  EXPECT_EQ(gbk_prefix_length(mixed.data(), mixed.size(), 5), 5u);
  EXPECT_EQ(gbk_prefix_length(mixed.data(), mixed.size(), 4), 3u);
  EXPECT_EQ(gbk_prefix_length(mixed.data(), mixed.size(), 2), 1u);
  EXPECT_EQ(gbk_prefix_length(mixed.data(), mixed.size(), 99), 5u);
}

}  // namespace

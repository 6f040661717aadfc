// The channel spine with the recording stand-in of the remote-access library,
// the real recorder and remote sink, and recording fakes for the objects that
// other units make (encoders, motion detector, capture, callbacks).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/remote_sink.h"
#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/pinewell_double.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using namespace channel_test_support;
namespace fs = std::filesystem;

namespace {

// Texts written in the source as UTF-8 (plain literals are compiled to GBK).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// ---- a shared log of what the fakes saw ------------------------------------

std::mutex log_lock;
// Every fake appends here, and capture or stop hooks may do so from other threads, so all access
// goes through log_lock; tests compare the whole sequence, so the order of entries is the order of
// calls.
std::vector<std::string> events;

void note(const std::string& event) {
  std::lock_guard<std::mutex> guard(log_lock);
  events.push_back(event);
}

// Swaps the log out under the lock, so one call both reads and clears it; tests call it to drop
// setup noise before the part they check.
std::vector<std::string> take_events() {
  std::lock_guard<std::mutex> guard(log_lock);
  std::vector<std::string> out;
  out.swap(events);
  return out;
}

// ---- fake takers and producers ---------------------------------------------

struct FakeState {
  std::string name;
};

// Every fake object's state is a FakeState made by these fakes, so the cast holds for all the fake
// entries below.
std::string name_of(void* state) { return static_cast<FakeState*>(state)->name; }

// A single push entry serves the encoders, the motion detector and the preview, so the logged name
// is the only way tests tell which taker got a frame.
int fake_push(void* state, int width, int height, const uint8_t*, int length) {
  note(name_of(state) + " push " + std::to_string(width) + "x" + std::to_string(height) + " " +
       std::to_string(length));
  return 0;
}
int fake_push_audio(void* state, const uint8_t*, int length) {
  note(name_of(state) + " audio " + std::to_string(length));
  return 0;
}
// Deletes only the FakeState it was given and logs the destroy; the tests read the order of these
// notes to see teardown order.
int fake_destroy(void* state) {
  note("destroy " + name_of(state));
  delete static_cast<FakeState*>(state);
  return 0;
}
int fake_set_root(void* state, const char* root) {
  note(name_of(state) + " root " + root);
  return 0;
}

// A copy of each encoder-create call's arguments, so tests can check the kind, the audio flag, the
// fan-out and the callback the spine passed.
struct EncoderCreation {
  int kind, audio;
  EncodedFanout* fanout;
  StreamSettings settings;
  EncodedFrameCallback callback;
};
std::vector<EncoderCreation> encoder_creations;

// kind 0 is named main and any other kind sub; only an encoder created with audio set gets a
// push_audio entry.
StreamEncoder* fake_encoder_create(int kind, int audio, EncodedFanout* fanout,
                                   const StreamSettings* settings, EncodedFrameCallback callback) {
  encoder_creations.push_back({kind, audio, fanout, *settings, callback});
  // calloc zeroes the struct, so every entry not set below stays null; dispatch_raw_frame depends
  // on that when it skips an encoder with no audio entry.
  auto* e = static_cast<StreamEncoder*>(std::calloc(1, sizeof(StreamEncoder)));
  e->state = new FakeState{kind == 0 ? "main encoder" : "sub encoder"};
  e->push_frame = fake_push;
  if (audio) e->push_audio = fake_push_audio;
  e->destroy = fake_destroy;
  note("create " + name_of(e->state));
  return e;
}

// The config argument is ignored; the note records the channel and root, so tests see which root
// the spine handed the detector.
MotionDetector* fake_motion_detector_create(int channel, const char* root,
                                            const MotionConfig*) {
  auto* m = static_cast<MotionDetector*>(std::calloc(1, sizeof(MotionDetector)));
  m->state = new FakeState{"motion detector"};
  m->detect = fake_push;
  m->set_root = fake_set_root;
  m->destroy = fake_destroy;
  note("create motion detector " + std::to_string(channel) + " " + root);
  return m;
}

// A copy of each capture-start call's arguments; fields and sizes are stored by value, so later
// edits to the camera record do not change what a test sees.
struct CaptureStart {
  PcCameraFields fields;
  StreamSizes sizes;
  RawFanout* fanout;
  RawFrameCallback callback;
};
std::vector<CaptureStart> capture_starts;
// When set, fake_capture_start still logs and records the attempt but returns null, which stands
// for a camera that cannot be opened; it is atomic because capture may be started from several
// threads.
std::atomic<bool> camera_unplugged{false};

CameraCapture* fake_capture_start(const PcCameraFields* fields, const StreamSizes* sizes,
                                  RawFanout* fanout, RawFrameCallback callback) {
  capture_starts.push_back({*fields, *sizes, fanout, callback});
  note(std::string("start capture ") + fields->name);
  if (camera_unplugged) return nullptr;
  auto* c = static_cast<CameraCapture*>(std::calloc(1, sizeof(CameraCapture)));
  c->state = new FakeState{"capture"};
  c->stop = fake_destroy;
  return c;
}

// The positions match PipelineFactories: encoder, motion detector, capture, and the library
// callback filler; replacing the last with nullptr makes the library refuse registration.
const PipelineFactories kFakes{fake_encoder_create, fake_motion_detector_create,
                               fake_capture_start, fill_idle_callbacks};

// ---- fixture ---------------------------------------------------------------

class ChannelSpine : public ::testing::Test {
 protected:
  // Fixing the time zone and the clock makes the date folder and the time-named .mda file that
  // recordings land in predictable.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::set_test_clock(int64_t(1704103200) * 1000);  // 2024-01-01 10:00:00
    sysconf_reset_cache_for_test();
    PinewellDouble::instance().reset();
    set_pipeline_factories(kFakes);
    // Answering IDOK keeps any box from blocking; text and type are kept under log_lock because a
    // box can be raised from a lifecycle thread.
    platform::set_message_box_handler([this](const char* text, const char*, unsigned type) {
      std::lock_guard<std::mutex> guard(log_lock);
      boxes.push_back(text);
      box_types.push_back(type);
      return IDOK;
    });
    // Global logs outlive a single test, so everything left from an earlier test is cleared here.
    take_events();
    encoder_creations.clear();
    capture_starts.clear();
    camera_unplugged = false;
  }
  void TearDown() override {
    // The hook is cleared before the final stops because hooks capture test locals by reference
    // that are gone by now.
    PinewellDouble::instance().set_stopchl_hook(nullptr);
    stop_and_forget_every_channel();
    set_pipeline_factories(default_pipeline_factories());
    platform::set_message_box_handler(nullptr);
    platform::clear_test_clock();
    sysconf_reset_cache_for_test();
  }

  // Resets the slot, stores the name as GBK in at most sizeof(name) - 1 bytes so the zeroed record
  // keeps its terminator, then applies defaults; PC cameras also get device number 2 and flip 1.
  CameraRecord& configure(int ch, uint8_t type, const std::string& utf8_name) {
    CameraRecord& c = camera_table[ch];
    c = CameraRecord{};
    c.type = type;
    std::string gbk = platform::utf8_to_gbk(utf8_name);
    std::memcpy(c.name, gbk.data(), std::min(gbk.size(), sizeof(c.name) - 1));
    camera_record_defaults(&c);
    if (type == kCameraPc) {
      c.source.pc.device_number = 2;
      c.source.pc.flip = 1;
    }
    return c;
  }

  // A slot counts as idle only when all six runtime pointers are null, so a half-built or
  // half-torn-down pipeline fails this check.
  static bool idle(int ch) {
    const ChannelRuntime& rt = channel_runtime_table[ch];
    return !rt.camera_capture && !rt.main_stream_encoder && !rt.sub_stream_encoder &&
           !rt.motion_detector && !rt.recorder && !rt.remote_sink;
  }

  // The recorder writes under the temp home, so each test gets its own record tree.
  std::string record_root() const { return home.path() + "/Tarnwick/record"; }

  TempHome home;
  std::vector<std::string> boxes;
  std::vector<unsigned> box_types;
};

// ---- tests -----------------------------------------------------------------

TEST_F(ChannelSpine, AnEmptySlotBuildsNothingAndCallsNoLibrary) {
  // An unconfigured slot starts and stops with 0, but restart returns -1 because there is nothing
  // to rebuild.
  EXPECT_EQ(start_channel(0), 0);
  EXPECT_TRUE(idle(0));
  EXPECT_EQ(restart_channel(0), -1);
  EXPECT_EQ(stop_channel(0), 0);
  EXPECT_EQ(rename_channel(0), 0);
  EXPECT_TRUE(take_events().empty());
  // Renaming an empty slot still sends the library an update, with an empty name.
  EXPECT_EQ(PinewellDouble::instance().calls(), std::vector<std::string>{"updatename 0 "});
}

TEST_F(ChannelSpine, StartsAPcCameraInOrderAndRegistersIt) {
  CameraRecord& cam = configure(1, kCameraPc, utf8(u8"摄像头"));
  cam.main_stream.resolution = 4;
  cam.sub_stream.resolution = 0;
  // Resolutions 4 and 0 are set so the capture sizes checked below can be told apart.
  ASSERT_EQ(start_channel(1), 0);

  ChannelRuntime& rt = channel_runtime_table[1];
  // The capture starts last, so no frame can arrive before both encoders and the motion detector
  // exist.
  EXPECT_EQ(take_events(), (std::vector<std::string>{
                               "create main encoder", "create sub encoder",
                               "create motion detector 1 " + home.path() + "/Tarnwick",
                               "start capture " + std::string(cam.name)}));
  ASSERT_EQ(encoder_creations.size(), 2u);
  for (const EncoderCreation& e : encoder_creations) {
    EXPECT_EQ(e.fanout, &rt.encoded_fanout);
    EXPECT_EQ(e.callback, &dispatch_encoded_frame);
  }
  EXPECT_EQ(encoder_creations[0].kind, 0);
  EXPECT_EQ(encoder_creations[0].audio, 1);
  // The first 16 bytes of the settings each encoder got must equal the camera record's stream
  // settings.
  EXPECT_EQ(std::memcmp(&encoder_creations[0].settings, &cam.main_stream, 16), 0);
  EXPECT_EQ(encoder_creations[1].kind, 1);
  EXPECT_EQ(encoder_creations[1].audio, 0);
  EXPECT_EQ(std::memcmp(&encoder_creations[1].settings, &cam.sub_stream, 16), 0);

  ASSERT_EQ(capture_starts.size(), 1u);
  const CaptureStart& cs = capture_starts[0];
  EXPECT_STREQ(cs.fields.name, cam.name);
  EXPECT_EQ(cs.fields.device_number, 2);
  EXPECT_EQ(cs.fields.flip, 1);
  EXPECT_EQ(cs.sizes.main_resolution, 4);
  EXPECT_EQ(cs.sizes.sub_resolution, 0);
  EXPECT_EQ(cs.sizes.flip, 1);
  EXPECT_EQ(cs.fanout, &rt.raw_fanout);
  EXPECT_EQ(cs.callback, &dispatch_raw_frame);

  // Each fan-out entry must point at the very object the runtime owns, or dispatch would feed a
  // stale or missing taker.
  EXPECT_EQ(rt.raw_fanout.main_encoder, rt.main_stream_encoder);
  EXPECT_EQ(rt.raw_fanout.sub_encoder, rt.sub_stream_encoder);
  EXPECT_EQ(rt.raw_fanout.motion_detector, rt.motion_detector);
  EXPECT_EQ(rt.encoded_fanout.recorder, rt.recorder);
  EXPECT_EQ(rt.encoded_fanout.remote_sink, rt.remote_sink);
  ASSERT_NE(rt.recorder, nullptr);
  EXPECT_EQ(std::string(rt.recorder->state->record_root), record_root());
  EXPECT_NE(rt.camera_capture, nullptr);

  EXPECT_EQ(PinewellDouble::instance().calls(), std::vector<std::string>{"startchl 1"});
  ASSERT_EQ(PinewellDouble::instance().records().size(), 1u);
  ChannelRecord rec = PinewellDouble::instance().records()[0];
  // The library's user pointer is the runtime entry itself, and channel_of_runtime maps it back to
  // slot 1.
  EXPECT_EQ(rec.user, &rt);
  EXPECT_EQ(channel_of_runtime(rec.user), 1);
  EXPECT_EQ(rec.channel, 1);
  // The name is stored as GBK but reaches the library in UTF-8, and the rest of its buffer is
  // zero-filled.
  EXPECT_EQ(std::string(rec.name), utf8(u8"摄像头"));
  for (size_t i = std::strlen(rec.name); i < sizeof(rec.name); ++i) EXPECT_EQ(rec.name[i], 0);
  // The model block sent at registration must match this table byte for byte.
  const uint8_t model[24] = {'P', 'C', 'C', 'A', 'M', 0, 0, 0, 0, 0, 0, 0,
                             0,   0,   0,   0,   98,  0, 0, 0, 1, 0, 2, 0};
  EXPECT_EQ(std::memcmp(&rec.model, model, sizeof(model)), 0);
  EXPECT_TRUE(PinewellDouble::instance().registered(1));
  EXPECT_TRUE(boxes.empty());

  // A second start on a running slot returns 0 and creates nothing.
  EXPECT_EQ(start_channel(1), 0) << "a running slot is left alone";
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ChannelSpine, StopUnregistersFirstThenStopsProducersBeforeTakers) {
  configure(4, kCameraPc, "cam");
  ASSERT_EQ(start_channel(4), 0);
  take_events();
  // The hook runs inside the double's stop call and writes to the same log, so the expected order
  // proves the library is stopped before any object is destroyed.
  PinewellDouble::instance().set_stopchl_hook([](int ch) { note("library stop " + std::to_string(ch)); });
  EXPECT_EQ(stop_channel(4), 0);
  // Capture goes first, so no frame can reach an encoder that is already destroyed; the real
  // recorder and remote sink log nothing.
  EXPECT_EQ(take_events(),
            (std::vector<std::string>{"library stop 4", "destroy capture", "destroy main encoder",
                                      "destroy sub encoder", "destroy motion detector"}));
  EXPECT_TRUE(idle(4));
  const ChannelRuntime& rt = channel_runtime_table[4];
  EXPECT_EQ(rt.raw_fanout.main_encoder, nullptr) << "no fan-out entry outlives its object";
  EXPECT_EQ(rt.encoded_fanout.recorder, nullptr);
  EXPECT_FALSE(PinewellDouble::instance().registered(4));

  // Each stop calls stopchl again, even on an idle slot, as the call list shows.
  EXPECT_EQ(stop_channel(4), 0) << "stopping an idle configured slot still unregisters";
  EXPECT_EQ(PinewellDouble::instance().calls(),
            (std::vector<std::string>{"startchl 4", "stopchl 4", "stopchl 4"}));
}

TEST_F(ChannelSpine, NetworkCamerasRunWithoutCaptureAndRegister) {
  for (uint8_t type : {kCameraOnvif, kCameraUrl}) {
    // The type value doubles as the slot number, so each network type gets its own slot.
    int ch = type;
    configure(ch, type, "ipcam");
    ASSERT_EQ(start_channel(ch), 0);
    const ChannelRuntime& rt = channel_runtime_table[ch];
    EXPECT_EQ(rt.camera_capture, nullptr);
    EXPECT_NE(rt.main_stream_encoder, nullptr);
    EXPECT_NE(rt.sub_stream_encoder, nullptr);
    EXPECT_NE(rt.motion_detector, nullptr);
    EXPECT_NE(rt.recorder, nullptr);
    EXPECT_NE(rt.remote_sink, nullptr);
    EXPECT_TRUE(PinewellDouble::instance().registered(ch));
    EXPECT_STREQ(PinewellDouble::instance().records().back().model.model, "PCCAM");
  }
  EXPECT_TRUE(capture_starts.empty());
}

// The failed capture rolls back the objects already made, and no library call happens because
// registration comes after capture.
TEST_F(ChannelSpine, AnUnpluggedCameraLeavesTheSlotIdleAndUnregistered) {
  configure(2, kCameraPc, "gone");
  camera_unplugged = true;
  EXPECT_EQ(start_channel(2), -1);
  EXPECT_TRUE(idle(2));
  EXPECT_EQ(take_events(),
            (std::vector<std::string>{"create main encoder", "create sub encoder",
                                      "create motion detector 2 " + home.path() + "/Tarnwick",
                                      "start capture gone", "destroy main encoder",
                                      "destroy sub encoder", "destroy motion detector"}));
  EXPECT_EQ(restart_channel(2), -1);
  EXPECT_TRUE(idle(2));
  EXPECT_TRUE(PinewellDouble::instance().calls().empty());
  EXPECT_TRUE(boxes.empty());

  // With empty factories there is no capture unit, so a PC camera start returns -1 and leaves the
  // slot idle.
  set_pipeline_factories(PipelineFactories{});
  EXPECT_EQ(start_channel(2), -1) << "without a capture unit a PC camera cannot start";
  EXPECT_TRUE(idle(2));
}

TEST_F(ChannelSpine, ARefusedRegistrationIsToldOnceAndRecordingGoesOn) {
  configure(5, kCameraOnvif, "ipcam");
  PinewellDouble::instance().refuse_registrations(true);
  // Start still returns 0 when registration is refused: one MB_OK box is shown, and the pipeline
  // keeps recording.
  EXPECT_EQ(start_channel(5), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "开启通道失败!\n");
  EXPECT_EQ(box_types[0], unsigned(MB_OK));

  ChannelRuntime& rt = channel_runtime_table[5];
  ASSERT_NE(rt.recorder, nullptr);
  std::vector<uint8_t> key = {0, 0, 0, 1, 0x67, 1, 2, 3};
  // A frame pushed straight into the encoded fan-out must create a file under chl5 named from the
  // test clock's time.
  dispatch_encoded_frame(&rt.encoded_fanout, kStreamMain, kFrameKey, key.data(), int(key.size()),
                         36000000);
  EXPECT_TRUE(fs::exists(record_root() + "/chl5/2024-01-01/100000.mda"));

  // The watchdog's rebuild: the pipeline runs, so the restart succeeded.
  stop_channel(5);
  // Restart returns 0 because the pipeline is built, though registration is still refused, and it
  // raises no further box.
  EXPECT_EQ(restart_channel(5), 0);
  EXPECT_NE(channel_runtime_table[5].recorder, nullptr);
  EXPECT_EQ(boxes.size(), 1u) << "restarts tell nobody";

  // Without the callbacks the library refuses as well.
  PinewellDouble::instance().refuse_registrations(false);
  // Registration is accepted again here, but with no callback filler the library still refuses,
  // and start_channel shows a second box.
  set_pipeline_factories(PipelineFactories{fake_encoder_create, fake_motion_detector_create,
                                           fake_capture_start, nullptr});
  stop_channel(5);
  EXPECT_EQ(start_channel(5), 0);
  EXPECT_FALSE(PinewellDouble::instance().registered(5));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ChannelSpine, RawFramesReachTheirTakers) {
  RawFanout fanout{};
  PreviewDisplay preview{new FakeState{"preview"}, fake_push, fake_destroy};
  StreamEncoder* main = fake_encoder_create(0, 1, nullptr, &camera_table[0].main_stream, nullptr);
  StreamEncoder* sub = fake_encoder_create(1, 0, nullptr, &camera_table[0].sub_stream, nullptr);
  MotionDetector* motion = fake_motion_detector_create(0, "/r", nullptr);
  take_events();
  // A 640×480 picture at 3/2 bytes per pixel is 460800 bytes and 320×240 gives 115200; the
  // expected log lengths come from these.
  std::vector<uint8_t> picture(640 * 480 * 3 / 2), small(320 * 240 * 3 / 2), pcm(800);

  // With every fan-out entry null, dispatch only returns; the log stays empty.
  dispatch_raw_frame(&fanout, 0, 640, 480, picture.data(), int(picture.size()));  // all null
  fanout.main_encoder = main;
  fanout.sub_encoder = sub;
  fanout.motion_detector = motion;
  fanout.preview = &preview;
  dispatch_raw_frame(&fanout, 0, 640, 480, picture.data(), int(picture.size()));
  dispatch_raw_frame(&fanout, 1, 320, 240, small.data(), int(small.size()));
  // Kind 0 goes to the main encoder, the motion detector and the preview, kind 1 to the sub
  // encoder, kind 2 to the main encoder's audio entry, and kind 3 to nothing.
  dispatch_raw_frame(&fanout, 2, 0, 0, pcm.data(), int(pcm.size()));
  dispatch_raw_frame(&fanout, 3, 0, 0, pcm.data(), int(pcm.size()));
  // The sub encoder has a null push_audio, so this audio frame is dropped without any note.
  fanout.main_encoder = sub;  // an encoder without an audio entry
  dispatch_raw_frame(&fanout, 2, 0, 0, pcm.data(), int(pcm.size()));
  // A null fan-out is ignored rather than read.
  dispatch_raw_frame(nullptr, 0, 640, 480, picture.data(), int(picture.size()));

  EXPECT_EQ(take_events(), (std::vector<std::string>{
                               "main encoder push 640x480 460800", "motion detector push 640x480 460800",
                               "preview push 640x480 460800", "sub encoder push 320x240 115200",
                               "main encoder audio 800"}));
  // These objects were made outside the spine, so the test releases them itself.
  for (StreamEncoder* e : {main, sub}) release_ops_object(e, &StreamEncoder::destroy);
  release_ops_object(motion, &MotionDetector::destroy);
  preview.destroy(preview.state);
}

TEST_F(ChannelSpine, EncodedFramesGoToTheRecorderThenTheLibrary) {
  configure(6, kCameraUrl, "url");
  ASSERT_EQ(start_channel(6), 0);
  EncodedFanout* fanout = &channel_runtime_table[6].encoded_fanout;
  std::vector<uint8_t> key = {0, 0, 0, 1, 0x67, 0x42}, other = {0, 0, 1, 0x41, 9},
                       alaw(400, 0xD5);
  dispatch_encoded_frame(fanout, kStreamMain, kFrameKey, key.data(), int(key.size()), 1000);
  dispatch_encoded_frame(fanout, kStreamSub, kFrameOther, other.data(), int(other.size()), 1001);
  // Sound: whatever type it comes with, the library gets 10.
  dispatch_encoded_frame(fanout, kStreamAudio, 0, alaw.data(), int(alaw.size()), 1002);
  // Stream kind 3 is not sent to the library, so only three frames arrive.
  dispatch_encoded_frame(fanout, 3, kFrameOther, other.data(), int(other.size()), 1003);

  std::vector<PinewellFrame> frames = PinewellDouble::instance().frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ((std::vector<int>{frames[0].kind, frames[1].kind, frames[2].kind}),
            (std::vector<int>{0, 1, 2}));
  // A key frame reaches the library as 3 and any other frame as 1; audio becomes 10 whatever type
  // it was given.
  EXPECT_EQ((std::vector<int>{frames[0].frame_type, frames[1].frame_type, frames[2].frame_type}),
            (std::vector<int>{3, 1, 10}));
  EXPECT_EQ(frames[0].bytes, key);
  EXPECT_EQ(frames[2].bytes, alaw);
  for (const PinewellFrame& f : frames) EXPECT_EQ(f.channel, 6);

  // Stopping closes the recording so its bytes can be read back in full.
  stop_channel(6);  // closes the file
  std::vector<uint8_t> mda = read_file(record_root() + "/chl6/2024-01-01/100000.mda");
  ASSERT_GT(mda.size(), 32u);
  EXPECT_EQ(mda[28], 4) << "the recorder stores what the library is not given, too";

  // remote_sink_push returns -1 for a null sink, and dispatch ignores a null fan-out.
  EXPECT_EQ(remote_sink_push(nullptr, 0, 3, key.data(), 6, 0), -1);
  dispatch_encoded_frame(nullptr, kStreamMain, kFrameKey, key.data(), int(key.size()), 0);
}

TEST_F(ChannelSpine, LongNamesAreCutAtACharacterBoundary) {
  std::string name = "a";
  // 60 three-byte characters after "a" make 181 bytes; the registered name keeps 61, which is "a"
  // plus 20 whole characters, never part of one.
  for (int i = 0; i < 60; ++i) name += utf8(u8"摄");
  configure(7, kCameraOnvif, name);
  ASSERT_EQ(start_channel(7), 0);
  ChannelRecord rec = PinewellDouble::instance().records().at(0);
  EXPECT_EQ(std::strlen(rec.name), 61u) << "a, then 20 three-byte characters";
  EXPECT_EQ(std::string(rec.name), name.substr(0, 61));
  EXPECT_EQ(rec.channel, 7);
}

TEST_F(ChannelSpine, RenameRestartsTheCaptureAndSendsTheName) {
  CameraRecord& cam = configure(8, kCameraPc, "old");
  ASSERT_EQ(start_channel(8), 0);
  take_events();
  std::string gbk = platform::utf8_to_gbk(utf8(u8"新名字"));
  // The old bytes are cleared first, so a shorter new name leaves no tail of the old one.
  std::memset(cam.name, 0, sizeof(cam.name));
  std::memcpy(cam.name, gbk.data(), gbk.size());
  EXPECT_EQ(rename_channel(8), 0);
  // A rename restarts only the capture; the encoders, the recorder and the registration stay.
  EXPECT_EQ(take_events(), (std::vector<std::string>{"destroy capture", "start capture " + gbk}));
  EXPECT_EQ(PinewellDouble::instance().calls().back(), std::string("updatename 8 ") + utf8(u8"新名字"));
  EXPECT_NE(channel_runtime_table[8].recorder, nullptr);

  // When the capture cannot come back, the channel is torn down to idle, stall flag 8 is set to 1,
  // and no name is sent.
  camera_unplugged = true;
  EXPECT_EQ(rename_channel(8), -1);
  EXPECT_TRUE(idle(8));
  EXPECT_EQ(stall_flags[8].load(), 1) << "the watchdog rebuilds the channel";
  EXPECT_EQ(PinewellDouble::instance().calls().back(), std::string("updatename 8 ") + utf8(u8"新名字"))
      << "no name is sent after a failed restart";
}

TEST_F(ChannelSpine, AViewerRenamingWhileTheChannelStopsDoesNotDeadlock) {
  configure(9, kCameraPc, "cam");
  ASSERT_EQ(start_channel(9), 0);
  std::atomic<bool> renamed{false};
  std::thread viewer;
  // The hook starts a viewer that renames the stopping channel, then waits at most 200 × 10 ms = 2
  // s for it, so the test finishes even if the rename blocks.
  PinewellDouble::instance().set_stopchl_hook([&](int ch) {
    // The library waits here until the viewer's callback has returned.
    viewer = std::thread([&, ch] {
      rename_channel(ch);
      renamed = true;
    });
    for (int i = 0; i < 200 && !renamed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  stop_channel(9);
  // The viewer is joined before the checks; it was assigned inside the hook and is captured by
  // reference.
  viewer.join();
  EXPECT_TRUE(renamed) << "the rename waited for a lock held across tarnwick_stopchl";
  EXPECT_TRUE(idle(9));
}

TEST_F(ChannelSpine, ANewRecordingRootReachesEveryRunningChannel) {
  configure(10, kCameraOnvif, "a");
  configure(11, kCameraUrl, "b");
  ASSERT_EQ(start_channel(10), 0);
  ASSERT_EQ(start_channel(11), 0);
  take_events();
  // The new root is saved first because apply_record_root reads it from the stored config.
  SystemConfig config{};
  sysconf_load(&config);
  std::string new_root = home.path() + "/elsewhere";
  std::snprintf(config.root, sizeof(config.root), "%s", new_root.c_str());
  ASSERT_EQ(sysconf_save(&config), 0);

  EXPECT_EQ(apply_record_root(), 0);
  // Each running channel's motion detector gets the bare root, while each recorder gets root +
  // "/record".
  EXPECT_EQ(take_events(), (std::vector<std::string>{"motion detector root " + new_root,
                                                     "motion detector root " + new_root}));
  for (int ch : {10, 11})
    EXPECT_EQ(std::string(channel_runtime_table[ch].recorder->state->record_root),
              new_root + "/record");
}

TEST_F(ChannelSpine, LifecycleCallsFromThreeThreadsStayConsistent) {
  configure(12, kCameraPc, "busy");
  ASSERT_EQ(start_channel(12), 0);
  std::atomic<bool> done{false};
  // done is set only after the joins, so each thread runs its step all 40 times while the other
  // two threads work on the same slot.
  auto until_done = [&](auto step) {
    return std::thread([&, step] {
      for (int i = 0; i < 40 && !done; ++i) step();
    });
  };
  std::thread ui = until_done([] { stop_channel(12); start_channel(12); });
  std::thread watchdog = until_done([] { stop_channel(12); restart_channel(12); });
  std::thread remote = until_done([] { rename_channel(12); });
  ui.join();
  watchdog.join();
  remote.join();
  done = true;
  // After the race, one last stop must still bring the slot to idle, whatever state the threads
  // left.
  stop_channel(12);
  EXPECT_TRUE(idle(12));
}

}  // namespace

// The PC-camera capture against virtual cameras and a virtual sound input:
// what reaches the raw fan-out, in which sizes and order, and what happens
// when sizes change, devices are missing, busy or lost.
#include "capture/camera_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/audio_queue.h"
#include "capture/capture_format.h"
#include "capture/picture_stamp.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/media/virtual_devices.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;
using platform::VideoFormat;

namespace {

// ---- pure parts ----

TEST(CaptureFormat, ChoiceTable) {
  using namespace platform;
  // The fallback format. The test expects it back whole when no listed format is known, or when
  // the record size is not 128. In the MJPG-only case only its 320x240 size is kept.
  const VideoFormat current{320, 240, 16, MEDIASUBTYPE_RGB24};
  struct Case {
    const char* what;
    std::vector<VideoFormat> caps;
    int record_size;
    VideoFormat expected;
  } cases[] = {
      {"YUY2 and MJPG at 640x480", {{640, 480, 16, MEDIASUBTYPE_MJPG}, {640, 480, 16, MEDIASUBTYPE_YUY2}},
       128, {640, 480, 16, MEDIASUBTYPE_YUY2}},
      {"MJPG only", {{1280, 720, 24, MEDIASUBTYPE_MJPG}}, 128, {320, 240, 16, MEDIASUBTYPE_MJPG}},
      {"YUYV and I420", {{640, 480, 12, MEDIASUBTYPE_I420}, {352, 288, 16, MEDIASUBTYPE_YUYV}},
       128, {640, 480, 16, MEDIASUBTYPE_YUYV}},
      {"nothing known", {{800, 600, 24, MEDIASUBTYPE_RGB24}}, 128, current},
      {"records of another size", {{640, 480, 16, MEDIASUBTYPE_YUY2}}, 96, current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only width, height and subtype are compared, so the third field of each format (16, 24, 12)
    // is never checked by this table.
    VideoFormat chosen = choose_capture_format(c.caps, c.record_size, current);
    EXPECT_EQ(chosen.width, c.expected.width);
    EXPECT_EQ(chosen.height, c.expected.height);
    EXPECT_EQ(chosen.subtype, c.expected.subtype);
  }
  EXPECT_EQ(source_format_of(MEDIASUBTYPE_YUY2), kSourceYuyv);
  EXPECT_EQ(source_format_of(MEDIASUBTYPE_YUYV), kSourceYuyv);
  EXPECT_EQ(source_format_of(MEDIASUBTYPE_MJPG), kSourceMjpeg);
  EXPECT_EQ(source_format_of(MEDIASUBTYPE_I420), kSourceI420);
  // RGB24 maps to the YUYV source, which is why the stamp test below expects an rgb24 camera to
  // give a wrong picture rather than a failure.
  EXPECT_EQ(source_format_of(MEDIASUBTYPE_RGB24), kSourceYuyv);
}

TEST(AudioQueue, FirstInFirstOutAndBoundedByDroppingTheOldest) {
  // Room for three blocks. Pushing lengths 1, 2, 3, 4 drops the length-1 block on the fourth push,
  // which still reports success. That leaves 2 + 3 + 4 = 9 bytes and one drop.
  AudioQueue queue(3);
  EXPECT_EQ(queue.pop(), nullptr);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  for (int length : {1, 2, 3, 4}) ASSERT_TRUE(queue.push(bytes, length));
  EXPECT_EQ(queue.count(), 3);
  EXPECT_EQ(queue.total_bytes(), 2 + 3 + 4);
  EXPECT_EQ(queue.dropped(), 1);
  for (int length : {2, 3, 4}) {
    auto block = queue.pop();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->length, length);
    // Each block of length n is compared against the first n bytes of the source, so a push copies
    // from the start of the given data.
    EXPECT_TRUE(std::equal(block->data.begin(), block->data.end(), bytes));
  }
  EXPECT_EQ(queue.total_bytes(), 0);
  // A zero-length push with null data is accepted. It pops as a real block of length 0, not as the
  // nullptr that means an empty queue.
  ASSERT_TRUE(queue.push(nullptr, 0));
  auto empty = queue.pop();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0);
}

TEST(PictureStamp, NameAtTwentyAndTimeAtFourHundredOrAtThousandOn1280) {
  const std::string font = std::string(TARNWICK_PROGRAM_FOLDER) + "/M.ttf";
  PictureStamp stamp(font.c_str(), "Cam");
  platform::LocalTime now;
  now.year = 2024, now.month = 5, now.day = 6, now.hour = 7, now.minute = 8, now.second = 9;
  for (int width : {640, 1280, 1920}) {
    SCOPED_TRACE(width);
    // 16:9 pictures: 640x360, 1280x720 and 1920x1080.
    const int height = width * 9 / 16;
    // A YUYV picture, two bytes per pixel, every byte 16, so any stamped luma stands out against
    // 16.
    std::vector<uint8_t> picture(size_t(width) * height * 2, 16);
    stamp.stamp({picture.data(), width, height, kSourceYuyv}, now);
    int leftmost_time = width, leftmost = width, rightmost = 0, top = height, bottom = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Only the luma byte of each pixel is inspected. Any luma that is no longer 16 counts as
        // drawn.
        if (picture[(size_t(y) * width + x) * 2] == 16) continue;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // Column 200 separates the name, which is taken to end before it, from the time text.
        if (x >= 200) leftmost_time = std::min(leftmost_time, x);
      }
    EXPECT_GE(leftmost, 20);
    EXPECT_LT(leftmost, 24);
    EXPECT_GE(top, 20);
    EXPECT_LT(bottom, 60);
    if (width == 640) {
      // Too narrow for the whole time at 400: right-aligned, nothing cut.
      EXPECT_GE(leftmost_time, width - 20 - kTimeImageWidth);
      EXPECT_LE(rightmost, width - 20);
      continue;
    }
    // The time starts at column 1000 on 1280-wide pictures and at 400 on 1920. The 640 case was
    // handled above.
    const int time_x = width == 1280 ? 1000 : 400;
    EXPECT_GE(leftmost_time, time_x);
    EXPECT_LT(leftmost_time, time_x + 6);
    EXPECT_LT(rightmost, std::min(width, time_x + kTimeImageWidth));
  }
}

// ---- captures of virtual cameras ----

struct Frame {
  // One record per fan-out call. Only the shapes are kept here, the bytes go to Received::last.
  int kind, width, height, length;
};

// What the fan-out receives; the newest picture of each kind is kept.
struct Received {
  // Guards both fields. record_frame runs on the capture's thread while the test thread reads
  // through the helpers.
  std::mutex lock;
  std::vector<Frame> frames;
  // Indexed by kind: 0 main picture, 1 sub picture, 2 sound block.
  std::vector<uint8_t> last[3];
} received;

// The fan-out pointer is ignored. A kind outside 0..2 is still listed in frames but its bytes are
// not kept.
void record_frame(RawFanout*, int kind, int width, int height, const uint8_t* data, int length) {
  std::lock_guard<std::mutex> guard(received.lock);
  received.frames.push_back({kind, width, height, length});
  if (kind >= 0 && kind < 3) received.last[kind].assign(data, data + length);
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    // Clears any camera presence or readability changes left by an earlier test.
    platform::reset_virtual_camera_controls();
    // Default sound input for every test; tests that want none override it with "none".
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    clear_received();
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned type) {
      std::lock_guard<std::mutex> guard(received.lock);
      // Each box is recorded as "caption: text type". Returning IDOK answers it at once, so no
      // dialog waits.
      boxes.push_back(std::string(caption) + ": " + text + " " + std::to_string(type));
      return IDOK;
    });
  }
  void TearDown() override {
    // Stops whatever capture the test still holds, so a failed assertion does not leave a camera
    // busy for the next test.
    release_ops_object(capture, &CameraCapture::stop);
    platform::set_message_box_handler(nullptr);
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // The cameras' numbers are kept in the configuration folder.
  testing_support::TempHome home;

  static void clear_received() {
    std::lock_guard<std::mutex> guard(received.lock);
    received.frames.clear();
    for (auto& picture : received.last) picture.clear();
  }
  static std::vector<Frame> frames() {
    std::lock_guard<std::mutex> guard(received.lock);
    return received.frames;
  }
  static std::vector<uint8_t> last(int kind) {
    std::lock_guard<std::mutex> guard(received.lock);
    return received.last[kind];
  }
  static int count(int kind) {
    auto all = frames();
    return int(std::count_if(all.begin(), all.end(), [&](const Frame& f) { return f.kind == kind; }));
  }
  template <class Predicate>
  static bool eventually(Predicate p, std::chrono::milliseconds limit = 3000ms) {
    // Polls every 10 ms up to the limit, 3 s by default. The final check after the loop lets a
    // condition that became true during the last sleep still pass.
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
      if (p()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return p();
  }

  CameraCapture* start(int device_number, StreamSizes sizes = {2, 0, 0},
                       RawFanout* fanout = &own_fanout, const char* name = "Cam") {
    // Zeroed fields; the name is copied with snprintf, so a long name is cut to fit the field.
    PcCameraFields fields{};
    std::snprintf(fields.name, sizeof(fields.name), "%s", name);
    fields.device_number = device_number;
    // Returns null when the capture cannot start. Tests use that for missing or busy cameras.
    return capture_start(&fields, &sizes, fanout, record_frame);
  }

  // A fan-out belonging to no channel, as a preview has. The lost-camera test expects it to raise
  // no stall flag.
  static RawFanout own_fanout;
  CameraCapture* capture = nullptr;
  std::vector<std::string> boxes;
};

RawFanout CaptureTest::own_fanout{};

TEST_F(CaptureTest, EachCycleHandsOnMainThenSubThenAtMostOneSoundBlock) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=640x480:rate=25,format=yuyv422", 1);
  capture = start(1, {2, 0, 0});
  ASSERT_TRUE(capture);
  // Waits for at least 25 main pictures and 5 sound blocks before stopping.
  ASSERT_TRUE(eventually([] { return count(0) >= 25 && count(2) >= 5; }));
  // Stopped before reading, so the list no longer grows while it is checked.
  release_ops_object(capture, &CameraCapture::stop);
  auto all = frames();
  ASSERT_EQ(all[0].kind, 0);
  for (size_t i = 0; i < all.size(); ++i) {
    const Frame& f = all[i];
    SCOPED_TRACE(i);
    if (f.kind == 0) {
      EXPECT_EQ(f.width, 640);
      EXPECT_EQ(f.height, 480);
      // 460800 = 640 * 480 * 3 / 2, a 4:2:0 picture of one luma byte per pixel plus two
      // quarter-size chroma planes.
      EXPECT_EQ(f.length, 460800);
      ASSERT_TRUE(i + 1 < all.size());
      EXPECT_EQ(all[i + 1].kind, 1) << "the sub picture follows the main one";
    } else if (f.kind == 1) {
      EXPECT_EQ(f.width, 320);
      EXPECT_EQ(f.height, 240);
      // 115200 = 320 * 240 * 3 / 2, the same layout at the sub size.
      EXPECT_EQ(f.length, 115200);
    } else {
      ASSERT_EQ(f.kind, 2);
      EXPECT_EQ(f.width, 0);
      EXPECT_EQ(f.height, 0);
      EXPECT_EQ(f.length, 800);
      // Each sound block is 800 bytes and must come right after a sub picture, so it never follows
      // a main picture or another block.
      EXPECT_EQ(all[i - 1].kind, 1) << "at most one block, after the sub picture";
    }
  }
}

TEST_F(CaptureTest, NewSizesTakeEffectWithinACycle) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=640x480:rate=25,format=yuyv422", 1);
  setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
  // The third size field is flip; the check after start expects it reported back as 1.
  capture = start(1, {2, 0, 1});
  ASSERT_TRUE(capture);
  ASSERT_TRUE(eventually([] { return count(0) >= 3; }));
  StreamSizes sizes{};
  ASSERT_EQ(capture->get_stream_sizes(capture->state, &sizes), 0);
  EXPECT_EQ(sizes.flip, 1);
  // Main size 4 and sub size 1. The checks below expect 1280x720 and 352x288 where 2 and 0 gave
  // 640x480 and 320x240.
  const StreamSizes bigger{4, 1, 1};
  ASSERT_EQ(capture->set_stream_sizes(capture->state, &bigger), 0);
  const size_t before = frames().size();
  // Waits until the newest record is a sub picture 352 wide, so at least one full cycle has run at
  // the new sizes.
  ASSERT_TRUE(eventually([] { return count(1) > 0 && frames().back().width == 352; }));
  auto all = frames();
  bool switched = false;
  for (size_t i = before; i < all.size(); ++i) {
    if (all[i].kind == 0 && all[i].width == 1280) switched = true;
    // Pictures of the old sizes may still arrive before the first 1280-wide main. Only records
    // from that point on are checked.
    if (!switched) continue;
    if (all[i].kind == 0) {
      // 1280 * 720 * 3 / 2 = 1382400 bytes.
      EXPECT_EQ(all[i].length, 1280 * 720 * 3 / 2);
    } else if (all[i].kind == 1) {
      // 352 * 288 * 3 / 2 = 152064 bytes.
      EXPECT_EQ(all[i].length, 352 * 288 * 3 / 2);
    }
  }
  EXPECT_TRUE(switched);
  EXPECT_EQ(count(2), 0) << "no sound input";
  ASSERT_EQ(capture->get_stream_sizes(capture->state, &sizes), 0);
  EXPECT_EQ(sizes.main_resolution, 4);
  // A null state makes both calls fail with -1.
  EXPECT_EQ(capture->get_stream_sizes(nullptr, &sizes), -1);
  EXPECT_EQ(capture->set_stream_sizes(nullptr, &sizes), -1);
}

TEST_F(CaptureTest, StampedRegionsDifferAndTheRestKeepsTheCameraPicture) {
  // A grey camera in each layout the capture reads: YUYV, planar, MJPEG
  // (4:2:2 and 4:2:0), and RGB24, which is read as YUYV.
  const char* formats[] = {"yuyv422", "yuv420p", "yuvj422p", "yuvj420p", "rgb24"};
  std::string list;
  for (const char* f : formats)
    list += std::string(f) + "=color=c=0x5a7ab4:size=640x480:rate=25,format=" + f + ";";
  setenv("TARNWICK_VIRTUAL_CAMERAS", list.c_str(), 1);
  std::vector<uint8_t> reference;
  // Devices are numbered 1..5 in the order of the list, so device n is formats[n - 1]. Each
  // capture is started, read and stopped in turn.
  for (int device = 1; device <= 5; ++device) {
    SCOPED_TRACE(formats[device - 1]);
    clear_received();
    capture = start(device, {2, 0, 0});
    ASSERT_TRUE(capture);
    ASSERT_TRUE(eventually([] { return count(0) >= 3; }));
    release_ops_object(capture, &CameraCapture::stop);
    std::vector<uint8_t> yv12 = last(0);
    // Every source layout arrives as the same 640x480 4:2:0 size.
    ASSERT_EQ(yv12.size(), 460800u);
    if (device == 5) continue;  // RGB read as YUYV: a wrong picture, and nothing fails
    // The time does not fit whole at 400 in 640 columns: it is right-aligned,
    // 20 columns from the edge, within the last 300.
    auto in_text = [](int x, int y) { return y >= 20 && y < 60 && (x < 120 || x >= 340); };
    // in_text widened by four pixels each way, so antialiased edges around the text are not held
    // to the background value.
    auto near_text = [](int x, int y) { return y >= 16 && y < 64 && (x < 124 || x >= 336); };
    // Luma outside the text keeps the camera's one value; the text is white.
    const uint8_t background = yv12[300 * 640 + 300];
    int stamped = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint8_t v = yv12[y * 640 + x];
        if (!near_text(x, y)) {
          // Every luma outside the margin must equal the background exactly, so conversion and
          // stamping leave the rest of the picture untouched.
          ASSERT_EQ(v, background) << x << "," << y;
        }
        // Counts pixels more than 60 above the background, the white text.
        if (in_text(x, y) && v > background + 60) ++stamped;
      }
    EXPECT_GT(stamped, 200);
    const size_t luma = 640 * 480;
    // Chroma planes are 320 wide and follow the luma. The V plane comes first and U after it, at
    // (150, 150) of each.
    const uint8_t v = yv12[luma + 150 * 320 + 150], u = yv12[luma + luma / 4 + 150 * 320 + 150];
    // The first layout sets the reference, and every later layout must be within 3 of it in luma,
    // V and U.
    if (reference.empty()) {
      reference = {background, v, u};
      continue;
    }
    EXPECT_NEAR(background, reference[0], 3);
    EXPECT_NEAR(v, reference[1], 3);
    EXPECT_NEAR(u, reference[2], 3);
  }
}

TEST_F(CaptureTest, LargeSamplesAndNoSound) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "HD=testsrc2=size=1280x720:rate=25,format=yuyv422", 1);
  setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
  capture = start(1, {4, 0, 0});
  ASSERT_TRUE(capture);
  ASSERT_TRUE(eventually([] { return count(0) >= 10; }));
  EXPECT_EQ(count(2), 0);
  // Size 4 gives 1280x720: 1382400 bytes.
  EXPECT_EQ(last(0).size(), 1280u * 720 * 3 / 2);
}

TEST_F(CaptureTest, MissingAndBusyCamerasFailTheStart) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=320x240:rate=25,format=yuyv422", 1);
  // Numbers begin at 1. With one camera, both 0 and 2 fail.
  EXPECT_EQ(start(0), nullptr);
  EXPECT_EQ(start(2), nullptr);
  capture = start(1);
  ASSERT_TRUE(capture);
  // A second capture of a camera already in use fails; after the stop the same number starts
  // again.
  EXPECT_EQ(start(1), nullptr) << "the camera is in use";
  release_ops_object(capture, &CameraCapture::stop);
  capture = start(1);
  EXPECT_TRUE(capture) << "free again after the stop";
  // None of these failures shows a message box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, CameraListNumbersReadableNamesAsTheStartDoes) {
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         "First=testsrc2=size=320x240:rate=25,format=yuyv422;"
         "Hidden=testsrc2=size=352x288:rate=25,format=yuyv422;"
         "Third=testsrc2=size=640x480:rate=25,format=yuyv422",
         1);
  platform::set_virtual_camera_name_readable("Hidden", false);
  CameraEntry entries[20];
  // Filled with 0x55 so the check below can see that unused name bytes are zeroed rather than left
  // alone.
  std::memset(entries, 0x55, sizeof(entries));
  // The unreadable camera is skipped, not numbered, so Third gets number 2 and only two entries
  // are filled.
  ASSERT_EQ(Tarnwick_EnumPCCamera(20, entries), 2);
  EXPECT_STREQ(entries[0].name, "First");
  EXPECT_EQ(entries[0].number, 1);
  EXPECT_STREQ(entries[1].name, "Third");
  EXPECT_EQ(entries[1].number, 2);
  // "Third" plus its terminator is six bytes; bytes 6 to 127 of the name must all be zero.
  EXPECT_TRUE(std::all_of(entries[1].name + 6, entries[1].name + 128, [](char c) { return c == 0; }));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Tarnwick_EnumPCCamera: Read FriendlyName failed! 16"}));

  boxes.clear();
  // With room for one entry the listing stops after First. It never reaches the unreadable camera,
  // so no box is shown.
  EXPECT_EQ(Tarnwick_EnumPCCamera(1, entries), 1);
  EXPECT_TRUE(boxes.empty()) << "the list was full before the unreadable camera";

  // Number 2 is "Third" for the start as well: its pictures are 640 x 480
  // and arrive unscaled as the main stream... of index 2.
  capture = start(2, {2, 0, 0});
  ASSERT_TRUE(capture);
  ASSERT_TRUE(eventually([] { return count(0) >= 1; }));
  // The unreadable camera is not a number at all: only 2 exist.
  EXPECT_EQ(start(3), nullptr);
  release_ops_object(capture, &CameraCapture::stop);
  capture = start(1);
  ASSERT_TRUE(capture);
}

TEST_F(CaptureTest, LongNamesAreCutAndNamesCanBeReadAndSet) {
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         (std::string(200, 'N') + "=testsrc2=size=320x240:rate=25,format=yuyv422").c_str(), 1);
  CameraEntry entry;
  ASSERT_EQ(Tarnwick_EnumPCCamera(1, &entry), 1);
  // The 200-character name is cut to 127 characters, leaving room for the terminator in a 128-byte
  // name.
  EXPECT_EQ(std::string(entry.name), std::string(127, 'N'));

  capture = start(1, {0, 0, 0}, &own_fanout, "Front door");
  ASSERT_TRUE(capture);
  char name[128] = {};
  ASSERT_EQ(capture->get_name(capture->state, name), 0);
  EXPECT_STREQ(name, "Front door");
  ASSERT_EQ(capture->set_name(capture->state, "Back door"), 0);
  std::memset(name, 0, sizeof(name));
  ASSERT_EQ(capture->get_name(capture->state, name), 0);
  EXPECT_STREQ(name, "Back door");
  // The PC camera capture offers no device control.
  EXPECT_EQ(capture->device_control, nullptr);
  EXPECT_EQ(capture_stop(nullptr), -1);
}

TEST_F(CaptureTest, LostCameraRaisesItsChannelsStallFlagAndPicturesGoOn) {
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         "Short=testsrc2=size=320x240:rate=25:duration=0.3,format=yuyv422;"
         "Unplugged=testsrc2=size=320x240:rate=25,format=yuyv422",
         1);
  const int channel = 5;
  // Stall flags are global, so the flag is cleared before and after use.
  stall_flags[channel] = 0;
  // The fan-out of channel 5's runtime is passed. A camera lost on it must raise stall_flags[5].
  capture = start(1, {0, 0, 0}, &channel_runtime_table[channel].raw_fanout);
  ASSERT_TRUE(capture);
  // The Short camera ends after 0.3 s and that raises the flag.
  EXPECT_TRUE(eventually([&] { return stall_flags[channel].load() == 1; }));
  const int seen = count(0);
  // More than five further main pictures must arrive after the flag rises.
  EXPECT_TRUE(eventually([&] { return count(0) > seen + 5; })) << "the last picture goes on";
  release_ops_object(capture, &CameraCapture::stop);
  stall_flags[channel] = 0;

  // The preview has a fan-out of its own and no channel to flag.
  capture = start(2, {0, 0, 0}, &own_fanout);
  ASSERT_TRUE(capture);
  ASSERT_TRUE(eventually([] { return count(0) > 0; }));
  platform::set_virtual_camera_present("Unplugged", false);
  // Time for a stall to be noticed; afterwards no channel's flag may have been raised.
  std::this_thread::sleep_for(300ms);
  for (int flag = 0; flag < kMaxChannels; ++flag) EXPECT_EQ(stall_flags[flag].load(), 0);
}

// A sound input that ends (a USB microphone pulled out) or never fills a
// block: the pictures go on without it and the capture still stops.
TEST_F(CaptureTest, PicturesGoOnWhenTheSoundInputEndsOrStaysSilent) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=160x120:rate=25,format=yuyv422", 1);
  for (const char* sound : {"sine=frequency=440:sample_rate=8000:duration=0.3",
                            "sine=frequency=440:sample_rate=8000:duration=0.01"}) {
    setenv("TARNWICK_VIRTUAL_AUDIO", sound, 1);
    clear_received();
    capture = start(1, {0, 0, 0});
    ASSERT_TRUE(capture) << sound;
    // Forty pictures at 25 a second, longer than either sound input lasts.
    ASSERT_TRUE(eventually([] { return count(0) >= 40; })) << sound;
    const int sound_blocks = count(2), pictures = count(0);
    // At most seven blocks can come from the 0.3 s input. The 0.01 s input may yield none.
    EXPECT_LE(sound_blocks, 7) << sound;  // 0.3 s of sound at most
    EXPECT_TRUE(eventually([&] { return count(0) >= pictures + 20; })) << sound;
    // Twenty more pictures arrive, and not one more sound block comes with them.
    EXPECT_EQ(count(2), sound_blocks) << sound;
    release_ops_object(capture, &CameraCapture::stop);
  }
}

int entries_in(const char* directory) {
  int entries = 0;
  // Counts entries of a directory. Below, /proc/self/task lists the process's threads and
  // /proc/self/fd its open descriptors.
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(directory)) ++entries;
  return entries;
}

// What the watchdog does to an unplugged camera, over and over: every
// thread and descriptor of each stopped capture is given back.
TEST_F(CaptureTest, CapturesOfAnUnpluggedCameraLeaveNoThreadsOrDescriptors) {
  // yuvj422p takes the MJPEG reading path, as in the stamp test.
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=320x240:rate=25,format=yuvj422p", 1);
  const int channel = 6;
  auto cycle = [&] {
    platform::set_virtual_camera_present("Cam", true);
    capture = start(1, {0, 0, 0}, &channel_runtime_table[channel].raw_fanout);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(eventually([] { return count(0) > 0; }));
    platform::set_virtual_camera_present("Cam", false);
    ASSERT_TRUE(eventually([&] { return stall_flags[channel].load() == 1; }));
    release_ops_object(capture, &CameraCapture::stop);
    stall_flags[channel] = 0;
    clear_received();
  };
  // One untracked cycle first, so threads and descriptors that the libraries open once and keep
  // are already in the baseline.
  cycle();  // the libraries' one-time set-up
  const int threads = entries_in("/proc/self/task"), descriptors = entries_in("/proc/self/fd");
  for (int round = 0; round < 3; ++round) cycle();
  EXPECT_EQ(entries_in("/proc/self/task"), threads);
  EXPECT_EQ(entries_in("/proc/self/fd"), descriptors);
}

TEST_F(CaptureTest, StoppingWithSoundQueuedFreesEverythingOnce) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam=testsrc2=size=160x120:rate=25,format=yuyv422", 1);
  // A sound input that runs far ahead of the capture: the queue fills up.
  setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000,atempo=2.0", 1);
  for (int round = 0; round < 3; ++round) {
    capture = start(1, {0, 0, 0});
    ASSERT_TRUE(capture);
    // Stops after 0, 150 and 300 ms. There is no expectation after the stop: each round passes if
    // the stop, with blocks still queued, returns without a crash.
    std::this_thread::sleep_for(round * 150ms);
    release_ops_object(capture, &CameraCapture::stop);
  }
}

}  // namespace

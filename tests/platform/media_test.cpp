// The PC-camera and sound-input layer, driven through virtual devices made
// of lavfi graphs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/text_codec.h"
#include "platform/media/video_input.h"
#include "platform/media/virtual_devices.h"
#include "platform/media/wave_in.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Environment variables describe virtual devices. The camera variable holds semicolon-separated
// entries, each a name, an equals sign and a lavfi graph; the audio variable holds a single graph
// or none. MediaTest picks the virtual cameras out of the enumeration, builds and runs capture
// graphs, and polls with short sleeps because samples arrive asynchronously. Set-up and tear-down
// reset the presence, readable-name and freeze switches and remove the variables, so no test sees
// another's devices. The sound tests record every buffer into a shared Recorded under its mutex,
// and utf8 casts a u8 literal for APIs that take char.
const char* utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_virtual_camera_controls(); }
  void TearDown() override {
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    reset_virtual_camera_controls();
  }
  static void cameras(const char* list) { setenv("TARNWICK_VIRTUAL_CAMERAS", list, 1); }

  // Filtered by is_virtual, so real cameras on the machine change no counts.
  static std::vector<VideoInputDevice> virtual_only() {
    std::vector<VideoInputDevice> out;
    for (auto& d : enumerate_video_input_devices())
      if (d.is_virtual) out.push_back(d);
    return out;
  }

  // Returns the first matching device whose graph builds, connects and runs, or nullptr.
  static std::unique_ptr<VideoCaptureGraph> running(const std::string& name) {
    for (auto& d : virtual_only()) {
      if (d.location != name) continue;
      auto graph = VideoCaptureGraph::Build(d);
      if (graph && graph->RenderStream() && graph->Run()) return graph;
    }
    return nullptr;
  }

  // Waits up to two seconds for the first sample; its bytes.
  static std::vector<uint8_t> first_sample(VideoCaptureGraph& graph) {
    long size = 0;
    // Polls up to 200 times at 10 ms each, two seconds in all, passing no buffer to learn the
    // size; bytes stays empty if nothing came or the copying call fails.
    for (int i = 0; i < 200 && !graph.GetCurrentBuffer(&size, nullptr); ++i)
      std::this_thread::sleep_for(10ms);
    std::vector<uint8_t> bytes(size);
    if (size > 0 && !graph.GetCurrentBuffer(&size, bytes.data())) bytes.clear();
    return bytes;
  }

  template <class Predicate>
  static bool eventually(Predicate p) {
    // Tries for about three seconds, then makes one last check.
    for (int i = 0; i < 300; ++i) {
      if (p()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return p();
  }
};

TEST_F(MediaTest, VirtualCamerasAreListedInOrderWithTheirNamesInGbk) {
  // Three entries are skipped: the one without an equals sign, the one with an empty name and the
  // one with an empty graph; the two others keep their order.
  cameras(utf8(u8"Cam A=testsrc2=size=320x240:rate=25;broken entry;=nameless;"
               u8"摄像头=color=gray:size=320x240;Empty="));
  auto devices = virtual_only();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].friendly_name, "Cam A");
  EXPECT_EQ(devices[0].graph, "testsrc2=size=320x240:rate=25");
  // Names are reported in GBK, converted from the UTF-8 in the variable.
  EXPECT_EQ(devices[1].friendly_name, utf8_to_gbk(utf8(u8"摄像头")));
  EXPECT_TRUE(devices[1].name_readable);

  set_virtual_camera_present("Cam A", false);
  set_virtual_camera_name_readable(utf8(u8"摄像头"), false);
  devices = virtual_only();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_FALSE(devices[0].name_readable);
  // A name that cannot be read leaves friendly_name empty.
  EXPECT_TRUE(devices[0].friendly_name.empty());
}

TEST_F(MediaTest, Yuy2CameraServesTheNewestSampleToOneGraphAtATime) {
  cameras("Cam=testsrc2=size=320x240:rate=25,format=yuyv422");
  auto devices = virtual_only();
  ASSERT_EQ(devices.size(), 1u);
  auto graph = VideoCaptureGraph::Build(devices[0]);
  ASSERT_TRUE(graph);
  EXPECT_FALSE(VideoCaptureGraph::Build(devices[0])) << "the device is in use";

  int count = 0, record_size = 0;
  ASSERT_TRUE(graph->GetNumberOfCapabilities(&count, &record_size));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(record_size, kStreamConfigCapsSize);
  VideoFormat caps;
  ASSERT_TRUE(graph->GetStreamCaps(0, &caps));
  // One capability is offered: the source's own size at 16 bits per pixel in YUY2.
  EXPECT_EQ(caps, (VideoFormat{320, 240, 16, MEDIASUBTYPE_YUY2}));
  EXPECT_FALSE(graph->SetFormat({640, 480, 16, MEDIASUBTYPE_YUY2})) << "not offered";

  long size = 0;
  EXPECT_FALSE(graph->GetCurrentBuffer(&size, nullptr)) << "no sample before the graph runs";
  ASSERT_TRUE(graph->RenderStream());
  VideoFormat connected;
  ASSERT_TRUE(graph->GetConnectedMediaType(&connected));
  EXPECT_EQ(connected.width, 320);
  EXPECT_EQ(connected.height, 240);
  EXPECT_EQ(connected.bit_count, 16);
  EXPECT_EQ(connected.subtype, MEDIASUBTYPE_YUY2);
  ASSERT_TRUE(graph->Run());
  // YUY2 takes 2 bytes per pixel: 320 × 240 × 2 = 153600.
  EXPECT_EQ(first_sample(*graph).size(), 320u * 240 * 2);

  std::vector<uint8_t> small(1000);
  size = long(small.size());
  // A 1000-byte buffer is smaller than the 153600-byte sample, so the copy fails.
  EXPECT_FALSE(graph->GetCurrentBuffer(&size, small.data()));
  EXPECT_FALSE(graph->DeviceLost());

  graph.reset();
  EXPECT_TRUE(VideoCaptureGraph::Build(devices[0])) << "free again once the graph is gone";
}

TEST_F(MediaTest, JpegFormatsBecomeMjpgSamplesThatDecode) {
  // Both full-range YUV formats become MJPG.
  for (const char* format : {"yuvj422p", "yuvj420p"}) {
    SCOPED_TRACE(format);
    cameras((std::string("Jpeg=testsrc2=size=320x240:rate=25,format=") + format).c_str());
    auto graph = running("Jpeg");
    ASSERT_TRUE(graph);
    VideoFormat connected;
    ASSERT_TRUE(graph->GetConnectedMediaType(&connected));
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_MJPG);
    std::vector<uint8_t> jpeg = first_sample(*graph);
    ASSERT_GT(jpeg.size(), 2u);
    // Every sample starts with the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    // Decoding with libavcodec's MJPEG decoder shows the sample is a whole picture of the source's
    // size.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    packet->data = jpeg.data();
    packet->size = int(jpeg.size());
    ASSERT_EQ(avcodec_send_packet(ctx, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(ctx, frame), 0);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
}

TEST_F(MediaTest, OtherPixelFormatsAreDeliveredAsThemselvesOrAsYuy2) {
  struct Case {
    const char* format;
    uint32_t subtype;
    size_t size;
  } cases[] = {{"yuv420p", MEDIASUBTYPE_I420, 320 * 240 * 3 / 2},
               {"rgb24", MEDIASUBTYPE_RGB24, 320 * 240 * 3},
               {"gray", MEDIASUBTYPE_YUY2, 320 * 240 * 2}};
  // Sizes follow bytes per pixel at 320 × 240: I420 at 1.5 gives 115200, RGB24 at 3 gives 230400,
  // and gray, converted to YUY2 at 2, gives 153600.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    cameras((std::string("Cam=testsrc2=size=320x240:rate=25,format=") + c.format).c_str());
    auto graph = running("Cam");
    ASSERT_TRUE(graph);
    VideoFormat connected;
    ASSERT_TRUE(graph->GetConnectedMediaType(&connected));
    EXPECT_EQ(connected.subtype, c.subtype);
    EXPECT_EQ(first_sample(*graph).size(), c.size);
  }
}

TEST_F(MediaTest, LostDeviceKeepsServingItsLastSample) {
  // A graph that ends is a camera that stops for good; so is an unplugged one.
  cameras("Short=testsrc2=size=160x120:rate=25:duration=0.2,format=yuyv422;"
          "Plugged=testsrc2=size=160x120:rate=25,format=yuyv422");
  // duration=0.2 ends the first graph after a fifth of a second, which the layer reports as a lost
  // device.
  auto ending = running("Short");
  auto plugged = running("Plugged");
  ASSERT_TRUE(ending && plugged);
  EXPECT_TRUE(eventually([&] { return ending->DeviceLost(); }));
  // 160 × 120 × 2 = 38400 bytes, the last YUY2 sample, is still served.
  EXPECT_EQ(first_sample(*ending).size(), 160u * 120 * 2);

  ASSERT_FALSE(first_sample(*plugged).empty());
  EXPECT_FALSE(plugged->DeviceLost());
  // Hiding the device stands for unplugging it.
  set_virtual_camera_present("Plugged", false);
  EXPECT_TRUE(eventually([&] { return plugged->DeviceLost(); }));
  EXPECT_EQ(first_sample(*plugged).size(), 160u * 120 * 2);
  // The ended graph's device stays listed; only the hidden one leaves the enumeration.
  EXPECT_TRUE(virtual_only().size() == 1 && virtual_only()[0].location == "Short");
}

TEST_F(MediaTest, FrozenCameraRepeatsItsPicture) {
  cameras("Cam=testsrc2=size=160x120:rate=50,format=yuyv422");
  auto graph = running("Cam");
  ASSERT_TRUE(graph);
  ASSERT_FALSE(first_sample(*graph).empty());
  set_virtual_camera_frozen("Cam", true);
  // 60 ms is three frames at 50 per second, time for a frame already under way to land before the
  // reference sample is taken.
  std::this_thread::sleep_for(60ms);
  auto before = first_sample(*graph);
  // Five more frame periods pass, and the bytes must stay the same.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(first_sample(*graph), before);
  set_virtual_camera_frozen("Cam", false);
  EXPECT_TRUE(eventually([&] { return first_sample(*graph) != before; }));
}

// ---- sound ----

struct Recorded {
  // Guards data, lengths and the counters shared between the callback and the test.
  std::mutex lock;
  std::vector<WAVEHDR*> data;
  std::vector<DWORD> lengths;
  int opens = 0;
  int closes = 0;
  // Atomic because the test clears it without the lock while the callback reads it.
  std::atomic<bool> requeue{true};
};

// Counts open and close messages, records each full buffer with its byte count, and hands the
// buffer straight back while requeue is set, so four buffers keep recording.
void CALLBACK_proc(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* r = reinterpret_cast<Recorded*>(instance);
  std::lock_guard<std::mutex> guard(r->lock);
  if (message == WIM_OPEN) ++r->opens;
  if (message == WIM_CLOSE) ++r->closes;
  if (message != WIM_DATA) return;
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  r->data.push_back(header);
  r->lengths.push_back(header->dwBytesRecorded);
  if (r->requeue) waveInAddBuffer(device, header, sizeof(WAVEHDR));
}

// Mono 16-bit PCM at 8000 samples per second gives 2-byte blocks and 16000 bytes per second, so an
// 800-byte buffer holds 400 samples, or 50 ms.
constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};

TEST_F(MediaTest, SoundComesBackInFullBlocksOf800Bytes) {
  setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPSA caps;
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof(caps)), MMRESULT(MMSYSERR_NOERROR));
  EXPECT_NE(caps.wMid, 0xFFFF);
  EXPECT_NE(caps.wPid, 0xFFFF);

  Recorded r;
  HWAVEIN device = nullptr;
  WAVEFORMATEX wrong = kFormat;
  wrong.nSamplesPerSec = 44100;
  // Only the format at 8000 samples per second opens.
  EXPECT_EQ(waveInOpen(&device, 0, &wrong, DWORD_PTR(&CALLBACK_proc), DWORD_PTR(&r),
                       CALLBACK_FUNCTION),
            MMRESULT(WAVERR_BADFORMAT));
  ASSERT_EQ(waveInOpen(&device, 0, &kFormat, DWORD_PTR(&CALLBACK_proc), DWORD_PTR(&r),
                       CALLBACK_FUNCTION),
            MMRESULT(MMSYSERR_NOERROR));

  std::vector<std::vector<char>> buffers(4, std::vector<char>(800));
  std::vector<WAVEHDR> headers(4);
  // An all-zero header is refused before anything else is checked.
  EXPECT_EQ(waveInAddBuffer(device, &headers[0], sizeof(WAVEHDR)), MMRESULT(MMSYSERR_INVALPARAM));
  for (int i = 0; i < 4; ++i) {
    headers[i] = WAVEHDR{buffers[i].data(), 800, 0, 0, 0, 0, nullptr, 0};
    // Filled headers still need waveInPrepareHeader before they can be queued.
    EXPECT_EQ(waveInAddBuffer(device, &headers[i], sizeof(WAVEHDR)), MMRESULT(WAVERR_UNPREPARED));
    ASSERT_EQ(waveInPrepareHeader(device, &headers[i], sizeof(WAVEHDR)), MMRESULT(MMSYSERR_NOERROR));
    ASSERT_EQ(waveInAddBuffer(device, &headers[i], sizeof(WAVEHDR)), MMRESULT(MMSYSERR_NOERROR));
  }
  ASSERT_EQ(waveInStart(device), MMRESULT(MMSYSERR_NOERROR));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(r.lock);
    return r.data.size() >= 6;  // about 300 ms of sound
  }));
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (DWORD length : r.lengths) EXPECT_EQ(length, 800u);
    int16_t loudest = 0;
    // Scans the first block's 400 samples for a peak above 1000.
    for (int i = 0; i < 400; ++i)
      loudest = std::max<int16_t>(loudest, reinterpret_cast<int16_t*>(r.data[0]->lpData)[i]);
    EXPECT_GT(loudest, 1000) << "a sine, not silence";
  }

  // Turning off requeue lets the queue drain, so buffers come back.
  r.requeue = false;
  // Closing is refused while buffers are queued.
  EXPECT_EQ(waveInClose(device), MMRESULT(WAVERR_STILLPLAYING));
  ASSERT_EQ(waveInStop(device), MMRESULT(MMSYSERR_NOERROR));
  // Reset returns the queued buffers marked done, so each one can be unprepared.
  ASSERT_EQ(waveInReset(device), MMRESULT(MMSYSERR_NOERROR));
  size_t delivered;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    delivered = r.data.size();
  }
  for (auto& h : headers) {
    EXPECT_FALSE(h.dwFlags & WHDR_INQUEUE);
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveInUnprepareHeader(device, &h, sizeof(WAVEHDR)), MMRESULT(MMSYSERR_NOERROR));
  }
  // 150 ms is three blocks' worth, enough time for a late block to show.
  std::this_thread::sleep_for(150ms);
  {
    std::lock_guard<std::mutex> guard(r.lock);
    EXPECT_EQ(r.data.size(), delivered) << "nothing after the reset";
  }
  ASSERT_EQ(waveInClose(device), MMRESULT(MMSYSERR_NOERROR));
  // Exactly one WIM_OPEN and one WIM_CLOSE reach the callback.
  EXPECT_EQ(r.opens, 1);
  EXPECT_EQ(r.closes, 1);
}

TEST_F(MediaTest, NoSoundInputMeansNoDevice) {
  setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  WAVEINCAPSA caps;
  EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof(caps)), MMRESULT(MMSYSERR_BADDEVICEID));
  Recorded r;
  HWAVEIN device = nullptr;
  EXPECT_EQ(waveInOpen(&device, 0, &kFormat, DWORD_PTR(&CALLBACK_proc), DWORD_PTR(&r),
                       CALLBACK_FUNCTION),
            MMRESULT(MMSYSERR_BADDEVICEID));
  // A failed open leaves the handle null and sends no WIM_OPEN.
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(r.opens, 0);
}

}  // namespace

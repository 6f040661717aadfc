// The RTSP puller against a real RTSP server (GStreamer's, on 127.0.0.1)
// found through a simulated ONVIF camera: frames arrive and decode, a
// dropped server ends the pull cleanly and a returning one is picked up.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "onvif/onvif_stream.h"
#include "onvif/onvif_tuning.h"
#include "tests/onvif/camera_simulator.h"
#include "tests/onvif/hostile_rtsp_camera.h"
#include "tests/onvif/rtsp_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using onvif_test::CameraSimulator;
using onvif_test::HostileRtspCamera;
using onvif_test::RtspAfterPlay;
using onvif_test::RtspServerOptions;
using onvif_test::RtspTestServer;
using onvif_test::SimCameraConfig;

constexpr const char* kCameraIp = "127.0.0.2";
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "p@ss:w/rd";  // characters that mean something in URLs

// What the callbacks saw, filled by the read thread.
struct Received {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> video;
  size_t audio_bytes = 0;
  int audio_calls = 0;
  int bad_audio_kind = 0;
  std::atomic<int> connected{0};
  std::atomic<int> disconnected{0};

  size_t video_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return video.size();
  }
};

void on_video(const uint8_t* data, int length, void* user) {
  auto* seen = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  if (seen->video.size() < 400) seen->video.emplace_back(data, data + length);
}

void on_audio(const uint8_t*, int length, int kind, void* user) {
  auto* seen = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->audio_bytes += size_t(length);
  seen->audio_calls++;
  if (kind != 2) seen->bad_audio_kind++;
}

void on_connected(void* user) { static_cast<Received*>(user)->connected++; }
void on_disconnected(void* user) { static_cast<Received*>(user)->disconnected++; }

OnvifStreamCallbacks callbacks_for(Received* seen) {
  return OnvifStreamCallbacks{seen, on_video, on_audio, nullptr, on_connected, on_disconnected};
}

// Polls until the condition holds or a generous limit passes.
template <typename Condition>
bool eventually(Condition condition, int limit_ms = 30000) {
  for (int waited = 0; waited < limit_ms; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Decodes the delivered video pieces; the number of pictures of w x h.
int decoded_pictures(const std::vector<std::vector<uint8_t>>& pieces, int width, int height) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  for (const auto& piece : pieces) {
    av_new_packet(packet, int(piece.size()));
    std::copy(piece.begin(), piece.end(), packet->data);
    if (avcodec_send_packet(decoder, packet) == 0) {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        if (frame->width == width && frame->height == height) pictures++;
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  return pictures;
}

// A WAV file of 64 bytes of 8-bit, 8 kHz sound in the given format tag and
// channel count; its path.
std::string write_wav(const testing_support::TempDir& dir, const std::string& name, uint16_t format,
                      uint16_t channels) {
  constexpr uint32_t kDataSize = 64;
  std::vector<uint8_t> wav;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(uint8_t(value >> (8 * i)));
  };
  auto tag = [&](const char* text) { wav.insert(wav.end(), text, text + 4); };
  tag("RIFF");
  put(4 + 24 + 8 + kDataSize, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(format, 2);
  put(channels, 2);
  put(8000, 4);           // samples per second
  put(8000 * channels, 4);  // bytes per second
  put(channels, 2);       // block align
  put(8, 2);              // bits per sample
  tag("data");
  put(kDataSize, 4);
  wav.resize(wav.size() + kDataSize, 0xD5);
  testing_support::write_file(dir.file(name), wav);
  return dir.file(name);
}

// The pictures of a short moving H.264 clip from x264, Annex B, with the
// parameter sets before every key frame as cameras send them.
std::vector<onvif_test::AccessUnit> encode_clip(int pictures, int width, int height) {
  std::vector<onvif_test::AccessUnit> clip;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!encoder) return clip;
  encoder->width = width;
  encoder->height = height;
  encoder->time_base = AVRational{1, 10};
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->gop_size = 10;
  encoder->max_b_frames = 0;
  av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (avcodec_open2(encoder, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
    for (int i = 0; i <= pictures; ++i) {
      const bool flushing = i == pictures;
      if (!flushing) {
        av_frame_make_writable(frame);
        for (int plane = 0; plane < 3; ++plane) {
          const int rows = plane ? height / 2 : height;
          const int columns = plane ? width / 2 : width;
          for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
              frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(plane ? 128 : x + y + 8 * i);
            }
          }
        }
        frame->pts = i;
      }
      avcodec_send_frame(encoder, flushing ? nullptr : frame);
      while (avcodec_receive_packet(encoder, packet) == 0) {
        clip.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
      }
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  return clip;
}

bool contains_idr_slice(const std::vector<uint8_t>& data) {
  for (size_t i = 0; i + 3 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 5) return true;
  }
  return false;
}

class StreamPuller : public ::testing::Test {
 protected:
  void SetUp() override { onvif_stream_init(); }
  void TearDown() override {
    onvif_stream_close(&client_);
    onvif_stream_deinit();
    onvif_tuning() = OnvifTuning();
  }

  RtspTestServer& serve(RtspServerOptions options) {
    server_options_ = options;
    server_ = std::make_unique<RtspTestServer>(options);
    EXPECT_TRUE(server_->ready()) << server_->error();
    return *server_;
  }

  // A server that wants the camera's login, at `address`, mounted at "/live".
  RtspTestServer& serve_with_login(const char* address) {
    RtspServerOptions options;
    options.address = address;
    options.mount = "/live";
    options.user = kUser;
    options.password = kPassword;
    return serve(options);
  }

  // The RTSP server's address for a path (and query) of its own.
  std::string stream_address(const std::string& rest) const {
    return "rtsp://" + server_options_.address + ":" + std::to_string(server_->port()) + rest;
  }

  // A camera that names the RTSP server in its GetStreamUri answer, in the
  // form most makers use: a path and a query string.
  void camera(const std::string& user, const std::string& password,
              std::map<std::string, std::string> profile_uris = {}) {
    SimCameraConfig config;
    config.ip = kCameraIp;
    config.user = user;
    config.password = password;
    config.profiles = {{"P1", "main", "H264", 640, 480}, {"P2", "sub", "H264", 320, 240}};
    config.stream_uri = stream_address("/live?channel=1&subtype=0");
    config.profile_stream_uris = std::move(profile_uris);
    camera_ = std::make_unique<CameraSimulator>(config);
    onvif_tuning().discovery_port = camera_->discovery_port();
    onvif_tuning().exchange_timeout_ms = 3000;
  }

  OnvifStreamClient* open(const char* user, const char* password, std::string* log,
                          int sub_stream = 0) {
    ::testing::internal::CaptureStdout();
    OnvifStreamClient* client = onvif_stream_open(kCameraIp, 80, user, password, &seen_, sub_stream,
                                                  on_connected, on_disconnected, on_video,
                                                  on_audio, nullptr);
    *log = ::testing::internal::GetCapturedStdout();
    return client;
  }

  Received seen_;
  OnvifStreamClient* client_ = nullptr;
  RtspServerOptions server_options_;
  std::unique_ptr<RtspTestServer> server_;
  std::unique_ptr<CameraSimulator> camera_;
};

TEST_F(StreamPuller, PullsDecodableVideoAndSoundAndSurvivesADrop) {
  RtspTestServer& server = serve_with_login(kCameraIp);  // the camera serves its own stream
  ASSERT_TRUE(server.ready());
  camera(kUser, kPassword);

  std::string log;
  client_ = open(kUser, kPassword, &log);
  ASSERT_NE(client_, nullptr) << log;
  const std::string port = std::to_string(server.port());
  // Opened as the camera gave it, query string and all.
  EXPECT_NE(log.find("streamurl: rtsp://127.0.0.2:" + port + "/live?channel=1&subtype=0\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("p@ss"), std::string::npos) << "no password in the log";
  EXPECT_EQ(log.find("p%40ss"), std::string::npos);

  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= 45; }));
  ASSERT_TRUE(eventually([&] { return seen_.audio_bytes >= 1600; }));
  EXPECT_EQ(seen_.connected.load(), 1);
  EXPECT_EQ(seen_.disconnected.load(), 0);
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_GE(decoded_pictures(seen_.video, 320, 240), 10);
    // x264 puts its long SEI between the parameter sets and the IDR slice,
    // beyond the 50 bytes where a cut is looked for: those key frames come
    // whole, never cut in the middle of the SEI.
    int whole_key_frames = 0;
    for (const auto& piece : seen_.video) {
      if (piece.size() > 4 && piece[4] == 0x67 && contains_idr_slice(piece)) whole_key_frames++;
    }
    EXPECT_GE(whole_key_frames, 2);
    EXPECT_EQ(seen_.bad_audio_kind, 0);
    EXPECT_EQ(seen_.audio_bytes % 2, 0u) << "16-bit samples";
  }

  // The camera drops: one disconnected call while it is away...
  server.kill_now();
  ASSERT_TRUE(eventually([&] { return seen_.disconnected.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(seen_.disconnected.load(), 1);
  EXPECT_EQ(seen_.connected.load(), 1);

  // ...and a connected call once it is back on the same address.
  const size_t before = seen_.video_count();
  RtspServerOptions options = server_options_;
  options.port = std::stoi(port);
  RtspTestServer& back = serve(options);
  ASSERT_TRUE(back.ready());
  ASSERT_TRUE(eventually([&] { return seen_.connected.load() == 2; }));
  ASSERT_TRUE(eventually([&] { return seen_.video_count() > before + 10; }));

  EXPECT_EQ(onvif_stream_close(&client_), 0);
  EXPECT_EQ(client_, nullptr);
  EXPECT_EQ(seen_.disconnected.load(), 2) << "closing reports the end as well";
}

// The index of the first piece from `from` on that holds an IDR slice;
// the size when none does.
size_t first_key_frame(const std::vector<std::vector<uint8_t>>& pieces, size_t from) {
  for (size_t i = from; i < pieces.size(); ++i)
    if (contains_idr_slice(pieces[i])) return i;
  return pieces.size();
}

bool starts_with_sequence_parameter_set(const std::vector<uint8_t>& piece) {
  return piece.size() > 4 && piece[0] == 0 && piece[1] == 0 && piece[2] == 0 && piece[3] == 1 &&
         (piece[4] & 0x1F) == 7;
}

// A camera that sends its parameter sets only in the SDP, as most do: they
// reach the caller in start-code form just before the first key frame, so
// the pictures decode, and again after the stream came back, so that the
// pictures from then on decode on their own.
TEST_F(StreamPuller, ParameterSetsSentOnlyInTheSdpComeBeforeTheFirstKeyFrame) {
  RtspServerOptions options;
  options.audio = false;
  options.sdp_parameter_sets_only = true;
  RtspTestServer& server = serve(options);
  ASSERT_TRUE(server.ready());
  const std::string address = stream_address("/live/ch1/main/av_stream");
  client_ = onvif_stream_open_url(address.c_str(), callbacks_for(&seen_));
  ASSERT_NE(client_, nullptr);
  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= 45; }));
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    int in_stream = 0;
    for (const auto& piece : seen_.video) in_stream += starts_with_sequence_parameter_set(piece) ? 1 : 0;
    EXPECT_EQ(in_stream, 1) << "the server sends none in the stream: the one is the SDP's";
    const size_t key = first_key_frame(seen_.video, 0);
    ASSERT_GT(key, 0u);
    ASSERT_LT(key, seen_.video.size());
    EXPECT_TRUE(starts_with_sequence_parameter_set(seen_.video[key - 1]));
    EXPECT_GE(decoded_pictures(seen_.video, 320, 240), 10);
  }

  server.kill_now();
  ASSERT_TRUE(eventually([&] { return seen_.disconnected.load() == 1; }));
  // Everything from here on comes through the next connection.
  const size_t before_drop = seen_.video_count();
  options.port = server.port();
  RtspTestServer& back = serve(options);
  ASSERT_TRUE(back.ready());
  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= before_drop + 45; }));
  std::lock_guard<std::mutex> lock(seen_.mutex);
  const size_t key = first_key_frame(seen_.video, before_drop);
  ASSERT_LT(key, seen_.video.size());
  ASSERT_GT(key, before_drop);
  EXPECT_TRUE(starts_with_sequence_parameter_set(seen_.video[key - 1])) << "again after the reconnect";
  const std::vector<std::vector<uint8_t>> after(seen_.video.begin() + long(before_drop), seen_.video.end());
  EXPECT_GE(decoded_pictures(after, 320, 240), 10) << "decodable from the reconnect on";
}

TEST_F(StreamPuller, AStreamThatStopsSendingIsReportedWithinTenSeconds) {
  RtspServerOptions options;
  options.audio = false;
  RtspTestServer& server = serve(options);
  ASSERT_TRUE(server.ready());
  client_ = onvif_stream_open_url(stream_address("/live/ch1/main/av_stream").c_str(),
                                  callbacks_for(&seen_));
  ASSERT_NE(client_, nullptr);
  ASSERT_TRUE(eventually([&] { return seen_.connected.load() == 1 && seen_.video_count() >= 5; }));
  // The server stops mid-stream without closing anything: only the socket
  // time-out can tell.
  server.freeze();
  const auto stopped_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return seen_.disconnected.load() == 1; }, 20000));
  const auto waited = std::chrono::steady_clock::now() - stopped_at;
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(seen_.connected.load(), 1);
  server.thaw();
  EXPECT_EQ(onvif_stream_close(&client_), 0);
}

TEST_F(StreamPuller, ACameraThatSendsNoPacketAfterPlayIsOpenedAgain) {
  // The handshake works, then no packet ever comes: the read must end and
  // the stream be opened afresh, not wait inside FFmpeg for good.
  const struct {
    const char* camera;
    RtspAfterPlay behaviour;
  } cases[] = {{"silent", RtspAfterPlay::kSilence}, {"sending garbage", RtspAfterPlay::kGarbage}};
  onvif_tuning().stream_io_timeout_ms = 1000;
  onvif_tuning().reconnect_wait_ms = 100;
  for (const auto& row : cases) {
    HostileRtspCamera camera(row.behaviour);
    Received seen;
    OnvifStreamClient* client = onvif_stream_open_url(camera.url().c_str(), callbacks_for(&seen));
    ASSERT_NE(client, nullptr) << row.camera;
    EXPECT_TRUE(eventually([&] { return camera.plays() >= 2; }, 20000))
        << row.camera << ": played " << camera.plays() << " times";
    EXPECT_EQ(seen.connected.load(), 0) << row.camera;
    EXPECT_EQ(seen.video_count(), 0u) << row.camera;
    EXPECT_EQ(onvif_stream_close(&client), 0);
    EXPECT_EQ(client, nullptr);
  }
}

TEST_F(StreamPuller, ACameraClockThatJumpsDoesNotStopThePull) {
  const std::vector<onvif_test::AccessUnit> clip = encode_clip(20, 160, 120);
  ASSERT_EQ(clip.size(), 20u);
  HostileRtspCamera camera(RtspAfterPlay::kJumpingClock, clip);
  client_ = onvif_stream_open_url(camera.url().c_str(), callbacks_for(&seen_));
  ASSERT_NE(client_, nullptr);
  // Well past both jumps (an hour back after 15 pictures, a day ahead after
  // 30), every picture still arrives, on the first connection.
  ASSERT_TRUE(eventually([&] { return camera.pictures_sent() >= 50 && seen_.video_count() >= 45; }))
      << camera.pictures_sent() << " pictures sent, " << seen_.video_count() << " pieces received";
  EXPECT_EQ(seen_.connected.load(), 1);
  EXPECT_EQ(seen_.disconnected.load(), 0);
  EXPECT_EQ(camera.plays(), 1);
  EXPECT_EQ(onvif_stream_close(&client_), 0);
  EXPECT_GE(decoded_pictures(seen_.video, 160, 120), 40);
}

TEST_F(StreamPuller, SubStreamIsTheSmallestProfilesAddress) {
  RtspServerOptions options;
  options.address = kCameraIp;
  options.mount = "/live";
  options.audio = false;
  RtspTestServer& server = serve(options);
  ASSERT_TRUE(server.ready());
  camera("", "", {{"P1", stream_address("/live?stream=main")}, {"P2", stream_address("/live?stream=sub")}});
  std::string log;
  client_ = open("", "", &log, 1);
  ASSERT_NE(client_, nullptr) << log;
  EXPECT_NE(log.find("streamurl: " + stream_address("/live?stream=sub") + "\n"), std::string::npos)
      << log;
  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= 5; }));
}

TEST_F(StreamPuller, AnotherHostsStreamGetsNoPassword) {
  // The camera at 127.0.0.2 names a stream at 127.0.0.1: the password is
  // not sent there, so that server's login refuses the open.
  RtspTestServer& server = serve_with_login("127.0.0.1");
  ASSERT_TRUE(server.ready());
  camera(kUser, kPassword);
  std::string log;
  EXPECT_EQ(open(kUser, kPassword, &log), nullptr);
  EXPECT_NE(log.find("stream address names another host, no credentials put in (camera 127.0.0.2)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("avformat_open_input error: "), std::string::npos) << log;
  EXPECT_EQ(log.find("p@ss"), std::string::npos);
}

TEST_F(StreamPuller, SoundThatCannotBeDecodedIsReported) {
  // A-law without a channel count: the decoder exists, but will not open.
  testing_support::TempDir dir;
  const std::string silent = write_wav(dir, "silent.wav", 6, 0);
  ::testing::internal::CaptureStdout();
  client_ = onvif_stream_open_url(silent.c_str(), callbacks_for(&seen_), "cam7");
  ASSERT_NE(client_, nullptr);
  const bool reported = eventually([&] { return seen_.disconnected.load() == 1; });
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(reported) << "the thread's end is not silent";
  EXPECT_NE(log.find("can not open audio decoder (camera cam7)\n"), std::string::npos) << log;
  EXPECT_EQ(seen_.connected.load(), 0);
}

TEST_F(StreamPuller, StreamWithoutSoundDeliversVideoOnly) {
  RtspServerOptions options;
  options.audio = false;
  RtspTestServer& server = serve(options);
  ASSERT_TRUE(server.ready());
  client_ = onvif_stream_open_url(
      ("rtsp://127.0.0.1:" + std::to_string(server.port()) + "/live/ch1/main/av_stream").c_str(),
      callbacks_for(&seen_));
  ASSERT_NE(client_, nullptr);
  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= 20; }));
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_EQ(seen_.audio_calls, 0);
}

TEST_F(StreamPuller, CloseReturnsWhileTheServerHangs) {
  RtspTestServer& server = serve(RtspServerOptions{});
  ASSERT_TRUE(server.ready());
  client_ = onvif_stream_open_url(
      ("rtsp://127.0.0.1:" + std::to_string(server.port()) + "/live/ch1/main/av_stream").c_str(),
      callbacks_for(&seen_));
  ASSERT_NE(client_, nullptr);
  ASSERT_TRUE(eventually([&] { return seen_.video_count() >= 5; }));
  // The read thread now waits inside FFmpeg for data that does not come;
  // closing interrupts it instead of cancelling the thread.
  server.freeze();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(onvif_stream_close(&client_), 0);
  EXPECT_EQ(seen_.disconnected.load(), 1);
  server.thaw();
}

TEST_F(StreamPuller, FailuresToOpenLeaveNothing) {
  RtspTestServer& server = serve_with_login(kCameraIp);
  ASSERT_TRUE(server.ready());

  // The RTSP server refuses the password the camera accepted.
  camera(kUser, "other");
  std::string log;
  EXPECT_EQ(open(kUser, "other", &log), nullptr);
  EXPECT_NE(log.find("avformat_open_input error: "), std::string::npos) << log;
  EXPECT_NE(log.find("(camera 127.0.0.2)\n"), std::string::npos) << log;

  // No camera answers.
  onvif_tuning().exchange_timeout_ms = 300;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(onvif_stream_open("127.0.0.3", 80, kUser, kPassword, &seen_, 1, on_connected,
                              on_disconnected, on_video, on_audio, nullptr),
            nullptr);
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("getOnvifRTSPStream Error (camera 127.0.0.3)\n"), std::string::npos) << log;
  EXPECT_EQ(seen_.connected.load() + seen_.disconnected.load(), 0);

  // Sound that nothing can decode: the stream is not opened at all.
  testing_support::TempDir dir;
  const std::string odd = write_wav(dir, "odd.wav", 0x9999, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(onvif_stream_open_url(odd.c_str(), callbacks_for(&seen_)), nullptr);
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("can not find audio codec (camera "), std::string::npos) << log;

  OnvifStreamClient* none = nullptr;
  EXPECT_EQ(onvif_stream_close(&none), 0);
  EXPECT_EQ(onvif_stream_close(nullptr), 0);
}

}  // namespace

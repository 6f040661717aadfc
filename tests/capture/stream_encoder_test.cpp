// The stream encoder with the real x264, its output decoded with FFmpeg's
// H.264 decoder: picture sizes, pacing, key-frame spacing, forced key
// frames, live reconfiguration and the main stream's sound.
#include "capture/stream_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "capture/g711_alaw.h"
#include "platform/base/clock.h"
#include "tests/capture/stream_encoder_decoder.h"

namespace {

using namespace std::chrono_literals;

// ---- collecting the encoded fan-out ----------------------------------------

struct Frame {
  int stream;
  int type;
  std::vector<uint8_t> bytes;
  uint32_t time_ms;
};

// The encoder hands its fan-out's address back with every frame; the
// collector sits behind it.
struct Collector {
  EncodedFanout fanout{};
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<Frame> frames;

  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return frames.size();
  }
  std::vector<Frame> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return frames;
  }
  // Waits (generously) until at least n frames came.
  bool wait_for(size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, limit, [&] { return frames.size() >= n; });
  }
};
// The encoder passes the fan-out's address, which is the collector's.
static_assert(std::is_standard_layout_v<Collector>);

void collect(EncodedFanout* fanout, int stream, int type, const uint8_t* data, int length,
             uint32_t time_ms) {
  auto* collector = reinterpret_cast<Collector*>(fanout);
  {
    std::lock_guard<std::mutex> guard(collector->lock);
    collector->frames.push_back({stream, type, std::vector<uint8_t>(data, data + length), time_ms});
  }
  collector->arrived.notify_all();
}

// ---- pictures ---------------------------------------------------------------

std::vector<uint8_t> flat_picture(int width, int height, uint8_t luma) {
  std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 128);
  std::fill_n(picture.begin(), size_t(width) * height, luma);
  return picture;
}

// Moving detail that takes all the rate it is given, with room to spare at
// 1024 kbit/s.
std::vector<std::vector<uint8_t>> textured_pictures(int width, int height, int count) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 128);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        picture[size_t(y) * width + x] =
            uint8_t(((x + 5 * i) / 8 + y / 8) % 2 * 80 + 60 + random() % 24);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

int push(StreamEncoder* encoder, int width, int height, const std::vector<uint8_t>& picture) {
  return encoder->push_frame(encoder->state, width, height, picture.data(), int(picture.size()));
}

// Pushes pictures from its own thread, as a capture does, until stopped.
class Pusher {
 public:
  Pusher(StreamEncoder* encoder, std::chrono::milliseconds every)
      : encoder_(encoder), every_(every) {}
  ~Pusher() { stop(); }

  // make(i) gives the i-th picture and its size.
  template <class Make>
  void start(Make make) {
    stop();
    stop_ = false;
    thread_ = std::thread([this, make] {
      for (int i = 0; !stop_; ++i) {
        int width = 0, height = 0;
        const std::vector<uint8_t>& picture = make(i, width, height);
        push(encoder_, width, height, picture);
        pushed_ = i + 1;
        std::this_thread::sleep_for(every_);
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int pushed() const { return pushed_; }

 private:
  StreamEncoder* encoder_;
  std::chrono::milliseconds every_;
  std::thread thread_;
  std::atomic<bool> stop_{true};
  std::atomic<int> pushed_{0};
};

struct EncoderDeleter {
  void operator()(StreamEncoder* encoder) const {
    encoder->destroy(encoder->state);
    std::free(encoder);
  }
};
using EncoderPtr = std::unique_ptr<StreamEncoder, EncoderDeleter>;

EncoderPtr running_encoder(Collector& collector, int kind, StreamSettings settings) {
  return EncoderPtr(
      encoder_create(kind, kind == kStreamMain, &collector.fanout, &settings, collect));
}

EncoderPtr unpaced_encoder(Collector& collector, int kind, StreamSettings settings) {
  return EncoderPtr(
      encoder_create_unpaced(kind, kind == kStreamMain, &collector.fanout, &settings, collect));
}

// ---- reading what came out --------------------------------------------------

// NAL unit types in order, and whether the data begins with a start code.
std::vector<int> nal_types(const std::vector<uint8_t>& bytes) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      types.push_back(bytes[i + 3] & 0x1F);
      i += 3;
    }
  }
  return types;
}

bool begins_with_sps(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 &&
         bytes[4] == 0x67;
}

// Parameter sets, then the picture, and never an SEI unit.
void expect_well_formed(const Frame& frame) {
  std::vector<int> types = nal_types(frame.bytes);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(std::count(types.begin(), types.end(), 6), 0) << "SEI in the output";
  if (frame.type == kFrameKey) {
    EXPECT_TRUE(begins_with_sps(frame.bytes));
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[1], 8);  // PPS
    EXPECT_EQ(types[2], 5);  // IDR slice
  } else {
    EXPECT_EQ(frame.type, kFrameOther);
    EXPECT_EQ(types[0], 1);
  }
}

using testing_support::H264Decoder;
using Decoded = testing_support::DecodedPicture;

std::vector<Decoded> decode_all(const std::vector<Frame>& frames) {
  H264Decoder decoder;
  std::vector<Decoded> pictures;
  for (const Frame& frame : frames) {
    std::vector<Decoded> got = decoder.decode(frame.bytes);
    EXPECT_EQ(got.size(), 1u) << "one picture per frame, at once";
    pictures.insert(pictures.end(), got.begin(), got.end());
  }
  return pictures;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

// ---- the tables and the x264 parameters ------------------------------------

TEST(StreamEncoderParams, ResolutionAndBitrateTables) {
  struct SizeCase {
    int index, width, height;
  } sizes[] = {{-1, 0, 0},    {0, 320, 240},  {1, 352, 288},   {2, 640, 480},
               {3, 720, 576}, {4, 1280, 720}, {5, 1920, 1080}, {6, 0, 0}};
  for (const SizeCase& c : sizes) {
    PictureSize size = resolution_size(c.index);
    EXPECT_EQ(size.width, c.width) << c.index;
    EXPECT_EQ(size.height, c.height) << c.index;
  }

  struct RateCase {
    int level, main_bitrate, main_vbv, sub_bitrate, sub_vbv;
  } rates[] = {{-1, 256, 384, 128, 256},  {0, 256, 384, 128, 256}, {1, 256, 384, 256, 384},
               {2, 256, 384, 384, 512},   {3, 512, 768, 512, 640}, {4, 768, 1024, 128, 256},
               {5, 1024, 1280, 128, 256}, {6, 256, 384, 128, 256}};
  for (const RateCase& c : rates) {
    for (int kind : {kStreamMain, kStreamSub}) {
      StreamSettings settings{2, 15, 1, c.level};
      x264_param_t param;
      ASSERT_EQ(encoder_build_params(&param, kind, settings), 0);
      const int bitrate = kind == kStreamMain ? c.main_bitrate : c.sub_bitrate;
      const int vbv = kind == kStreamMain ? c.main_vbv : c.sub_vbv;
      EXPECT_EQ(param.rc.i_bitrate, bitrate) << "level " << c.level << " kind " << kind;
      EXPECT_EQ(param.rc.i_vbv_max_bitrate, vbv);
      EXPECT_EQ(param.rc.i_vbv_buffer_size, vbv);
      BitrateRates direct = bitrate_rates(kind, c.level);
      EXPECT_EQ(direct.bitrate, bitrate);
    }
  }
}

TEST(StreamEncoderParams, RateKeyIntervalAndStreamShape) {
  struct Case {
    int fps, key_interval, pace, fps_num, keyint;
  } cases[] = {
      {15, 1, 66, 15, 15}, {30, 1, 33, 30, 30},   {10, 2, 100, 10, 20},
      {0, 1, 1000, 1, 1},  {-5, 1, 1000, 1, 1},   {31, 1, 33, 30, 30},
      {15, 0, 66, 15, 15}, {15, 12, 66, 15, 180}, {15, 1 << 30, 66, 15, 180},
  };
  for (const Case& c : cases) {
    StreamSettings settings{0, c.fps, c.key_interval, 1};
    EXPECT_EQ(encoder_pace_ms(settings), c.pace) << c.fps;
    x264_param_t param;
    ASSERT_EQ(encoder_build_params(&param, kStreamSub, settings), 0);
    EXPECT_EQ(int(param.i_fps_num), c.fps_num) << c.fps;
    EXPECT_EQ(int(param.i_fps_den), 1);
    EXPECT_EQ(param.i_keyint_max, c.keyint) << c.fps << " " << c.key_interval;
  }

  x264_param_t param;
  ASSERT_EQ(encoder_build_params(&param, kStreamMain, StreamSettings{4, 15, 1, 3}), 0);
  EXPECT_EQ(param.i_width, 1280);
  EXPECT_EQ(param.i_height, 720);
  EXPECT_EQ(param.i_level_idc, 30);
  EXPECT_EQ(param.rc.i_rc_method, X264_RC_ABR);
  EXPECT_EQ(param.b_repeat_headers, 1);
  EXPECT_EQ(param.b_annexb, 1);
  // What the preset and the tune decide keeps the stream baseline.
  EXPECT_EQ(param.b_cabac, 0);
  EXPECT_EQ(param.i_bframe, 0);
  EXPECT_EQ(param.analyse.b_transform_8x8, 0);
  EXPECT_EQ(param.rc.i_lookahead, 0);

  EXPECT_EQ(encoder_build_params(&param, kStreamMain, StreamSettings{9, 15, 1, 3}), -1);
}

// ---- a running encoder -------------------------------------------------------

// 50 pictures a second into a 10 fps encoder: only the newest is encoded,
// one every 100 ms, a key frame every 10th; after the capture stops, its
// last picture goes on being encoded.
TEST(StreamEncoder, EncodesTheNewestPictureAtItsOwnPace) {
  Collector collector;
  const uint32_t first_ms = platform::local_now().ms_of_day();
  auto encoder = running_encoder(collector, kStreamMain, StreamSettings{2, 10, 1, 3});
  ASSERT_TRUE(encoder);
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < 120; ++i) pictures.push_back(flat_picture(640, 480, uint8_t(16 + i)));

  Pusher pusher(encoder.get(), 20ms);
  pusher.start([&](int i, int& w, int& h) -> const std::vector<uint8_t>& {
    w = 640;
    h = 480;
    return pictures[std::min(i, 119)];
  });
  std::this_thread::sleep_for(1500ms);
  pusher.stop();
  const int pushed = pusher.pushed();
  const uint8_t last_level = uint8_t(16 + std::min(pushed - 1, 119));
  const size_t at_stop = collector.count();
  ASSERT_TRUE(collector.wait_for(at_stop + 4));
  encoder.reset();
  const uint32_t last_ms = platform::local_now().ms_of_day();

  std::vector<Frame> frames = collector.snapshot();
  // About 15 in 1.5 s; far fewer than the pictures pushed in any case.
  EXPECT_GE(at_stop, 5u);
  EXPECT_LE(at_stop, 30u);
  EXPECT_LT(int(at_stop), pushed / 2);

  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].stream, kStreamMain);
    EXPECT_EQ(frames[i].type, i % 10 == 0 ? kFrameKey : kFrameOther) << "key every fps pictures";
    expect_well_formed(frames[i]);
    if (first_ms <= last_ms) {  // not across midnight
      EXPECT_GE(frames[i].time_ms, first_ms);
      EXPECT_LE(frames[i].time_ms, last_ms);
    }
  }

  std::vector<Decoded> decoded = decode_all(frames);
  ASSERT_EQ(decoded.size(), frames.size());
  double previous = 0;
  for (const Decoded& picture : decoded) {
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    EXPECT_GE(picture.mean_luma, previous - 1.0) << "an older picture encoded after a newer one";
    previous = picture.mean_luma;
  }
  // Pictures left out: levels step by more than one between frames.
  EXPECT_GT(decoded.back().mean_luma - decoded.front().mean_luma, double(frames.size()));
  for (size_t i = at_stop; i < decoded.size(); ++i)
    EXPECT_NEAR(decoded[i].mean_luma, last_level, 1.5) << "the last stored picture, again";
}

// A request makes the next frame an IDR picture with its parameter sets,
// long before the regular one (12 s here); frames keep coming at the pace.
TEST(StreamEncoder, KeyFrameRequestForcesTheNextFrame) {
  Collector collector;
  auto encoder = running_encoder(collector, kStreamSub, StreamSettings{0, 30, 12, 1});
  ASSERT_TRUE(encoder);
  std::vector<uint8_t> picture = flat_picture(320, 240, 90);
  ASSERT_EQ(push(encoder.get(), 320, 240, picture), 0);

  std::vector<size_t> requested_at;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(collector.wait_for(collector.count() + 4));
    ASSERT_EQ(encoder->request_key_frame(encoder->state), 0);
    requested_at.push_back(collector.count());
  }
  ASSERT_TRUE(collector.wait_for(collector.count() + 3));
  encoder.reset();

  std::vector<Frame> frames = collector.snapshot();
  std::vector<size_t> keys;
  for (size_t i = 0; i < frames.size(); ++i) {
    expect_well_formed(frames[i]);
    if (frames[i].type == kFrameKey) keys.push_back(i);
  }
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], 0u);
  for (int round = 0; round < 2; ++round) {
    // At most the one frame that was being encoded when the request came.
    EXPECT_GE(keys[round + 1], requested_at[round]);
    EXPECT_LE(keys[round + 1], requested_at[round] + 1);
  }
  for (const Decoded& d : decode_all(frames)) EXPECT_EQ(d.width, 320);
}

// Step by step: the frame after a request is the key frame, the one after
// it an ordinary frame again.
TEST(StreamEncoder, KeyFrameRequestStepByStep) {
  Collector collector;
  auto encoder = unpaced_encoder(collector, kStreamMain, StreamSettings{0, 15, 1, 1});
  ASSERT_TRUE(encoder);
  std::vector<uint8_t> picture = flat_picture(320, 240, 60);
  ASSERT_EQ(push(encoder.get(), 320, 240, picture), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(encoder_encode_newest(encoder->state), 1);
  encoder->request_key_frame(encoder->state);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(encoder_encode_newest(encoder->state), 1);
  // key_interval 1 at 15 fps: the regular key frames come every 15 pictures,
  // counted again from the forced one.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(encoder_encode_newest(encoder->state), 1);

  std::vector<int> types;
  for (const Frame& frame : collector.snapshot()) types.push_back(frame.type);
  std::vector<int> expected = {3, 1, 1, 3, 1};
  for (int i = 0; i < 16; ++i) expected.push_back(i == 13 ? 3 : 1);
  EXPECT_EQ(types, expected);
  for (const Frame& frame : collector.snapshot()) expect_well_formed(frame);
}

// Changed while running: first the bit rate (256 to 1024 kbit/s), then the
// size (640x480 to 1280x720). After a size change nothing is encoded, and
// the thread does not spin, until pictures of the new size come; then they
// come as a new stream from a key frame.
TEST(StreamEncoder, LiveReconfigurationOfBitrateAndSize) {
  Collector collector;
  const StreamSettings low_rate{2, 15, 1, 1};
  const StreamSettings high_rate{2, 15, 1, 5};
  const StreamSettings large_size{4, 15, 1, 5};
  auto encoder = running_encoder(collector, kStreamMain, low_rate);
  ASSERT_TRUE(encoder);
  auto small = textured_pictures(640, 480, 8);
  auto large = textured_pictures(1280, 720, 8);
  auto reconfigure = [&](const StreamSettings& settings) {
    ASSERT_EQ(encoder->reconfigure(encoder->state, &settings), 0);
    StreamSettings config{};
    ASSERT_EQ(encoder->get_config(encoder->state, &config), 0);
    EXPECT_EQ(std::memcmp(&config, &settings, sizeof(config)), 0);
  };

  Pusher pusher(encoder.get(), 33ms);
  pusher.start([&](int i, int& w, int& h) -> const std::vector<uint8_t>& {
    w = 640;
    h = 480;
    return small[i % small.size()];
  });
  ASSERT_TRUE(collector.wait_for(15));
  reconfigure(high_rate);
  const size_t rate_changed_at = collector.count();
  ASSERT_TRUE(collector.wait_for(rate_changed_at + 15));
  reconfigure(large_size);
  const size_t size_changed_at = collector.count();

  const double cpu_start = process_cpu_seconds();
  std::this_thread::sleep_for(500ms);
  const double cpu_used = process_cpu_seconds() - cpu_start;
  EXPECT_EQ(collector.count(), size_changed_at) << "pictures of the old size were encoded";
  EXPECT_LT(cpu_used, 0.35) << "the encoder thread spins while the sizes differ";

  pusher.start([&](int i, int& w, int& h) -> const std::vector<uint8_t>& {
    w = 1280;
    h = 720;
    return large[i % large.size()];
  });
  ASSERT_TRUE(collector.wait_for(size_changed_at + 5));
  pusher.stop();
  encoder.reset();

  std::vector<Frame> frames = collector.snapshot();
  const Frame& first_large = frames[size_changed_at];
  ASSERT_EQ(first_large.type, kFrameKey);
  H264Decoder decoder;
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    expect_well_formed(frames[i]);
    std::vector<Decoded> got = decoder.decode(frames[i].bytes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].width, i < size_changed_at ? 640 : 1280);
    EXPECT_EQ(got[0].height, i < size_changed_at ? 480 : 720);
    // Constrained baseline (no CABAC, no B-frames), level 3.0.
    EXPECT_EQ(decoder.profile(), FF_PROFILE_H264_CONSTRAINED_BASELINE);
    EXPECT_EQ(decoder.level(), 30);
  }

  // Bytes per predicted frame, leaving out the frames the rate control
  // needs to settle after each change. Key frames are left out too: where
  // one falls depends on the machine's pace, and one alone outweighs a
  // window of predicted frames.
  auto mean_size = [&](size_t from, size_t to) {
    double total = 0;
    int counted = 0;
    for (size_t i = from + 5; i < to; ++i) {
      if (frames[i].type == kFrameKey) continue;
      total += double(frames[i].bytes.size());
      ++counted;
    }
    EXPECT_GE(counted, 3) << "too few predicted frames between " << from << " and " << to;
    return counted ? total / counted : 0.0;
  };
  const double low = mean_size(0, rate_changed_at);
  const double high = mean_size(rate_changed_at, size_changed_at);
  std::printf("bytes per frame: %.0f at 256 kbit/s, %.0f at 1024 kbit/s\n", low, high);
  EXPECT_GT(high, 2.0 * low);
}

// ---- the main stream's sound and the inputs an encoder refuses --------------

TEST(StreamEncoder, MainStreamTurnsSoundIntoALawBlocks) {
  Collector collector;
  auto main_encoder = unpaced_encoder(collector, kStreamMain, StreamSettings{2, 15, 1, 3});
  auto sub_encoder = unpaced_encoder(collector, kStreamSub, StreamSettings{0, 10, 1, 1});
  ASSERT_TRUE(main_encoder && sub_encoder);
  EXPECT_EQ(sub_encoder->push_audio, nullptr);
  ASSERT_NE(main_encoder->push_audio, nullptr);

  std::vector<int16_t> pcm(400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(12000 * std::sin(double(i) * 0.3));
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const uint32_t first_ms = platform::local_now().ms_of_day();
  EXPECT_EQ(main_encoder->push_audio(main_encoder->state, bytes, 800), 0);
  // Nothing to encode: no block is handed on.
  EXPECT_EQ(main_encoder->push_audio(main_encoder->state, bytes, 0), 0);
  EXPECT_EQ(main_encoder->push_audio(main_encoder->state, nullptr, 800), 0);

  std::vector<Frame> frames = collector.snapshot();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].stream, kStreamAudio);
  EXPECT_EQ(frames[0].type, kFrameAudio);
  std::vector<uint8_t> expected(400);
  int capacity = 400;
  ASSERT_EQ(g711_alaw_encode_buffer(expected.data(), &capacity, pcm.data(), 800), 400);
  EXPECT_EQ(frames[0].bytes, expected);
  const uint32_t last_ms = platform::local_now().ms_of_day();
  if (first_ms <= last_ms) {
    EXPECT_GE(frames[0].time_ms, first_ms);
    EXPECT_LE(frames[0].time_ms, last_ms);
  }
}

TEST(StreamEncoder, RefusedInputsAndSettingsThatCannotEncode) {
  Collector collector;
  auto encoder = unpaced_encoder(collector, kStreamMain, StreamSettings{2, 15, 1, 3});
  ASSERT_TRUE(encoder);
  auto picture = flat_picture(640, 480, 100);
  void* state = encoder->state;

  // Lengths that do not fit the size are refused and store nothing.
  EXPECT_EQ(encoder->push_frame(state, 640, 480, picture.data(), int(picture.size()) - 1), -1);
  EXPECT_EQ(encoder->push_frame(state, 640, 480, nullptr, int(picture.size())), -1);
  EXPECT_EQ(encoder->push_frame(state, -640, -480, picture.data(), int(picture.size())), -1);
  EXPECT_EQ(encoder->push_frame(nullptr, 640, 480, picture.data(), int(picture.size())), -1);
  EXPECT_EQ(encoder_encode_newest(state), 0) << "nothing stored yet";

  // A picture of another size than the encoder's is dropped.
  auto small = flat_picture(320, 240, 100);
  EXPECT_EQ(push(encoder.get(), 320, 240, small), 0);
  EXPECT_EQ(encoder_encode_newest(state), 0);
  EXPECT_EQ(push(encoder.get(), 640, 480, picture), 0);
  EXPECT_EQ(encoder_encode_newest(state), 1);

  // A resolution outside the table: x264 cannot open, the encoder stays and
  // encodes nothing until a reconfiguration it can take.
  StreamSettings unknown{7, 15, 1, 3};
  EXPECT_EQ(encoder->reconfigure(state, &unknown), 0);
  EXPECT_EQ(encoder_encode_newest(state), 0);
  StreamSettings zero_rate{2, 0, 0, 3};
  EXPECT_EQ(encoder->reconfigure(state, &zero_rate), 0);
  EXPECT_EQ(encoder_encode_newest(state), 1);
  StreamSettings config{};
  EXPECT_EQ(encoder->get_config(state, &config), 0);
  EXPECT_EQ(config.fps, 0) << "the stored settings keep what they were given";

  EXPECT_EQ(encoder_destroy(nullptr), 0);
  EXPECT_EQ(encoder_get_config(nullptr, &config), -1);
  EXPECT_EQ(encoder_request_key_frame(nullptr), -1);
  EXPECT_EQ(encoder_push_audio(nullptr, picture.data(), 800), -1);
}

// A running encoder created at 0 fps paces at 1 fps, and destroying it does
// not wait out its second.
TEST(StreamEncoder, ZeroFrameRateRunsAndStops) {
  Collector collector;
  StreamSettings settings{0, 0, 1, 1};
  auto encoder = running_encoder(collector, kStreamSub, settings);
  ASSERT_TRUE(encoder);
  auto picture = flat_picture(320, 240, 50);
  ASSERT_EQ(push(encoder.get(), 320, 240, picture), 0);
  ASSERT_TRUE(collector.wait_for(1, 5s));
  encoder.reset();
  EXPECT_EQ(collector.snapshot()[0].type, kFrameKey);
}

// x264 is given its thread count: one up to 640x480 (one slice per
// picture), two above; the rest of the parameters do not move with it.
TEST(StreamEncoderParams, ThreadCountFollowsThePictureSize) {
  struct Case {
    int resolution, threads;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}};
  for (const Case& c : cases) {
    x264_param_t param;
    ASSERT_EQ(encoder_build_params(&param, kStreamMain, StreamSettings{c.resolution, 15, 1, 3}), 0);
    EXPECT_EQ(param.i_threads, c.threads) << c.resolution;
    EXPECT_LE(param.i_lookahead_threads, 1) << c.resolution;
    EXPECT_EQ(param.rc.i_bitrate, 512) << c.resolution;
    EXPECT_EQ(param.i_level_idc, 30) << c.resolution;
    EXPECT_EQ(param.i_keyint_max, 15) << c.resolution;
  }
}

// Encoded back to back, a 640x480 stream at 15 fps with a key interval of
// one second keeps exactly one key frame per 15 pictures, each picture in
// a single slice, and decodes whole.
TEST(StreamEncoder, OneKeyFramePerKeyIntervalInOneSlice) {
  Collector collector;
  auto encoder = unpaced_encoder(collector, kStreamMain, StreamSettings{2, 15, 1, 3});
  ASSERT_TRUE(encoder);
  auto pictures = textured_pictures(640, 480, 45);
  for (const auto& picture : pictures) {
    ASSERT_EQ(push(encoder.get(), 640, 480, picture), 0);
    ASSERT_EQ(encoder_encode_newest(encoder->state), 1);
  }
  std::vector<Frame> frames = collector.snapshot();
  ASSERT_EQ(frames.size(), 45u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].type, i % 15 == 0 ? kFrameKey : kFrameOther) << i;
    std::vector<int> types = nal_types(frames[i].bytes);
    EXPECT_EQ(std::count(types.begin(), types.end(), frames[i].type == kFrameKey ? 5 : 1), 1)
        << "slices of picture " << i;
    expect_well_formed(frames[i]);
  }
  EXPECT_EQ(decode_all(frames).size(), 45u);
}

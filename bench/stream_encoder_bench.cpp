// CPU time per encoded frame pair of one channel, main (640x480 at 15 fps)
// and sub (320x240 at 10 fps), through the encoder's path (store the
// picture, hand it to x264, gather the NAL units without SEI, call the
// fan-out) against x264 alone encoding the same pictures with the same
// parameters, and against a second anchor: x264 alone with one thread,
// its parameters set here by hand (the preset and tune, size, rate, key
// interval, bit rates), so that a thread count the encoder's parameters
// leave to x264 shows as cost. Process CPU time, so that any slice threads
// count. BM_PathOverhead runs all three interleaved and reports
//   ratio             path / x264 with the encoder's parameters; target <= 1.05
//   ratio_one_thread  path / x264 alone with one thread; target <= 1.05
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "capture/channel_runtime.h"
#include "capture/stream_encoder.h"

namespace {

constexpr StreamSettings kMain{2, 15, 1, 3};
constexpr StreamSettings kSub{0, 10, 1, 1};
constexpr int kPictures = 16;

struct Pictures {
  int width;
  int height;
  std::vector<std::vector<uint8_t>> frames;
};

// Moving detail with some noise: the encoder works as on a camera picture.
Pictures make_pictures(const StreamSettings& settings) {
  PictureSize size = resolution_size(settings.resolution);
  Pictures pictures{size.width, size.height, {}};
  std::mt19937 random(3);
  for (int i = 0; i < kPictures; ++i) {
    std::vector<uint8_t> frame(size_t(size.width) * size.height * 3 / 2);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        frame[size_t(y) * size.width + x] =
            uint8_t(((x + 4 * i) / 16 + (y + 2 * i) / 16) % 2 * 90 + 50 + random() % 16);
    for (size_t c = size_t(size.width) * size.height; c < frame.size(); ++c)
      frame[c] = uint8_t(128 + (c / 64 + i) % 8);
    pictures.frames.push_back(std::move(frame));
  }
  return pictures;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The encoder path: unpaced encoders handing on to an empty fan-out.
class EncoderPath {
 public:
  EncoderPath()
      : main_(encoder_create_unpaced(kStreamMain, 1, &fanout_, &kMain, dispatch_encoded_frame)),
        sub_(encoder_create_unpaced(kStreamSub, 0, &fanout_, &kSub, dispatch_encoded_frame)) {}
  ~EncoderPath() {
    for (StreamEncoder* encoder : {main_, sub_}) {
      encoder->destroy(encoder->state);
      std::free(encoder);
    }
  }
  void encode_pair(const Pictures& main, const Pictures& sub, int i) {
    encode(main_, main, i);
    encode(sub_, sub, i);
  }

 private:
  static void encode(StreamEncoder* encoder, const Pictures& pictures, int i) {
    const std::vector<uint8_t>& frame = pictures.frames[size_t(i % kPictures)];
    encoder->push_frame(encoder->state, pictures.width, pictures.height, frame.data(),
                        int(frame.size()));
    benchmark::DoNotOptimize(encoder_encode_newest(encoder->state));
  }

  EncodedFanout fanout_{};
  StreamEncoder* main_;
  StreamEncoder* sub_;
};

// x264's parameters for a stream with one thread, without the encoder's
// parameter builder.
x264_param_t one_thread_params(int kind, const StreamSettings& settings) {
  x264_param_t param;
  x264_param_default_preset(&param, "ultrafast", "zerolatency");
  x264_param_apply_profile(&param, "baseline");
  const PictureSize size = resolution_size(settings.resolution);
  const BitrateRates rates = bitrate_rates(kind, settings.bitrate_level);
  param.i_width = size.width;
  param.i_height = size.height;
  param.i_fps_num = uint32_t(settings.fps);
  param.i_fps_den = 1;
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = rates.bitrate;
  param.rc.i_vbv_max_bitrate = rates.vbv_max_rate;
  param.rc.i_vbv_buffer_size = rates.vbv_buffer_size;
  param.i_keyint_max = settings.key_interval * settings.fps;
  param.i_threads = 1;
  param.i_log_level = X264_LOG_WARNING;
  return param;
}

x264_param_t encoder_params(int kind, const StreamSettings& settings) {
  x264_param_t param;
  encoder_build_params(&param, kind, settings);
  return param;
}

// x264 alone, with the encoder's parameters or with one thread.
class X264Alone {
 public:
  explicit X264Alone(x264_param_t (*params)(int, const StreamSettings&) = encoder_params)
      : main_(open(params(kStreamMain, kMain))), sub_(open(params(kStreamSub, kSub))) {}
  ~X264Alone() {
    x264_encoder_close(main_);
    x264_encoder_close(sub_);
  }
  void encode_pair(const Pictures& main, const Pictures& sub, int i) {
    encode(main_, main, i);
    encode(sub_, sub, i);
  }

 private:
  static x264_t* open(x264_param_t param) { return x264_encoder_open(&param); }
  void encode(x264_t* x264, const Pictures& pictures, int i) {
    const std::vector<uint8_t>& frame = pictures.frames[size_t(i % kPictures)];
    uint8_t* data = const_cast<uint8_t*>(frame.data());
    const int luma = pictures.width * pictures.height;
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_YV12;
    in.img.i_plane = 3;
    in.img.plane[0] = data;
    in.img.plane[1] = data + luma;
    in.img.plane[2] = data + luma + luma / 4;
    in.img.i_stride[0] = pictures.width;
    in.img.i_stride[1] = in.img.i_stride[2] = pictures.width / 2;
    in.i_pts = pts_++;
    x264_nal_t* nals;
    int count;
    benchmark::DoNotOptimize(x264_encoder_encode(x264, &nals, &count, &in, &out));
  }

  x264_t* main_;
  x264_t* sub_;
  int64_t pts_ = 0;
};

const Pictures& main_pictures() {
  static const Pictures pictures = make_pictures(kMain);
  return pictures;
}
const Pictures& sub_pictures() {
  static const Pictures pictures = make_pictures(kSub);
  return pictures;
}

void BM_EncoderPathPair(benchmark::State& state) {
  EncoderPath path;
  int i = 0;
  for (auto _ : state) path.encode_pair(main_pictures(), sub_pictures(), i++);
}
BENCHMARK(BM_EncoderPathPair)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_X264AlonePair(benchmark::State& state) {
  X264Alone alone;
  int i = 0;
  for (auto _ : state) alone.encode_pair(main_pictures(), sub_pictures(), i++);
}
BENCHMARK(BM_X264AlonePair)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_X264OneThreadPair(benchmark::State& state) {
  X264Alone alone(one_thread_params);
  int i = 0;
  for (auto _ : state) alone.encode_pair(main_pictures(), sub_pictures(), i++);
}
BENCHMARK(BM_X264OneThreadPair)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// All three, pair by pair in turn, so that all see the same machine state.
void BM_PathOverhead(benchmark::State& state) {
  EncoderPath path;
  X264Alone alone;
  X264Alone one_thread(one_thread_params);
  const std::function<void(int)> coders[3] = {
      [&](int i) { path.encode_pair(main_pictures(), sub_pictures(), i); },
      [&](int i) { alone.encode_pair(main_pictures(), sub_pictures(), i); },
      [&](int i) { one_thread.encode_pair(main_pictures(), sub_pictures(), i); },
  };
  double seconds[3] = {0, 0, 0};
  int i = 0;
  for (auto _ : state) {
    // Turn about which goes first, so that none gains from the order.
    for (int k = 0; k < 3; ++k) {
      const int which = (i + k) % 3;
      const double t0 = process_cpu_seconds();
      coders[which](i);
      seconds[which] += process_cpu_seconds() - t0;
    }
    ++i;
  }
  const double pairs = double(state.iterations());
  state.counters["path_us"] = seconds[0] / pairs * 1e6;
  state.counters["x264_us"] = seconds[1] / pairs * 1e6;
  state.counters["x264_1t_us"] = seconds[2] / pairs * 1e6;
  state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
  state.counters["ratio_one_thread"] = seconds[2] > 0 ? seconds[0] / seconds[2] : 0;
}
BENCHMARK(BM_PathOverhead)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

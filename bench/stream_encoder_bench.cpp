// CPU time per encoded frame pair of one channel, main (640x480 at 15 fps)
// and sub (320x240 at 10 fps), through the encoder's path (store the
// picture, hand it to x264, gather the NAL units without SEI, call the
// fan-out) against x264 alone encoding the same pictures with the same
// parameters. Process CPU time, so that x264's slice threads count.
// BM_PathOverhead runs both interleaved and reports the ratio; the target
// is an overhead of at most 5 %.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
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

// x264 alone with the encoder's parameters.
class X264Alone {
 public:
  X264Alone() : main_(open(kStreamMain, kMain)), sub_(open(kStreamSub, kSub)) {}
  ~X264Alone() {
    x264_encoder_close(main_);
    x264_encoder_close(sub_);
  }
  void encode_pair(const Pictures& main, const Pictures& sub, int i) {
    encode(main_, main, i);
    encode(sub_, sub, i);
  }

 private:
  static x264_t* open(int kind, const StreamSettings& settings) {
    x264_param_t param;
    encoder_build_params(&param, kind, settings);
    return x264_encoder_open(&param);
  }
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

// Both, pair by pair in turn, so that both see the same machine state.
void BM_PathOverhead(benchmark::State& state) {
  EncoderPath path;
  X264Alone alone;
  double path_seconds = 0, alone_seconds = 0;
  int i = 0;
  for (auto _ : state) {
    // Turn about which goes first, so that neither gains from the order.
    if (i % 2 == 0) {
      double t0 = process_cpu_seconds();
      path.encode_pair(main_pictures(), sub_pictures(), i);
      double t1 = process_cpu_seconds();
      alone.encode_pair(main_pictures(), sub_pictures(), i);
      double t2 = process_cpu_seconds();
      path_seconds += t1 - t0;
      alone_seconds += t2 - t1;
    } else {
      double t0 = process_cpu_seconds();
      alone.encode_pair(main_pictures(), sub_pictures(), i);
      double t1 = process_cpu_seconds();
      path.encode_pair(main_pictures(), sub_pictures(), i);
      double t2 = process_cpu_seconds();
      alone_seconds += t1 - t0;
      path_seconds += t2 - t1;
    }
    ++i;
  }
  const double pairs = double(state.iterations());
  state.counters["path_us"] = path_seconds / pairs * 1e6;
  state.counters["x264_us"] = alone_seconds / pairs * 1e6;
  state.counters["ratio"] = alone_seconds > 0 ? path_seconds / alone_seconds : 0;
}
BENCHMARK(BM_PathOverhead)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

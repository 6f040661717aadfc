// CPU cost of one captured frame without encoding: the name and the time
// stamped into the camera's picture, then the main picture (by resolution
// index) and the 320 x 240 sub picture scaled to YV12. Sources: a 640 x 480
// and a 1280 x 720 YUYV camera, and a 640 x 480 planar one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "capture/picture_stamp.h"
#include "capture/stream_scaler.h"
#include "platform/base/clock.h"

namespace {

struct Source {
  int width;
  int height;
  SourceFormat format;
};

// Picked by the first argument; buffers are sized at 2 bytes a pixel for YUYV, and the I420 source
// gets the same size, more than its 1.5 bytes a pixel.
const Source kSources[] = {{640, 480, kSourceYuyv}, {1280, 720, kSourceYuyv}, {640, 480, kSourceI420}};

void BM_StampAndScale(benchmark::State& state) {
  const Source& s = kSources[state.range(0)];
  const int main_index = int(state.range(1));
  std::vector<uint8_t> pixels(size_t(s.width) * s.height * 2);
  // A fixed varied pattern rather than one value, the same on every run.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
  const SourcePicture source{pixels.data(), s.width, s.height, s.format};
  // The font is read from the program folder at run time, so M.ttf must be there.
  const std::string font = std::string(TARNWICK_PROGRAM_FOLDER) + "/M.ttf";
  PictureStamp stamp(font.c_str(), "Camera 1");
  StreamScaler main, sub;
  // Both scalers are set up outside the timed loop; only stamping and scaling are timed.
  main.configure(source, resolution_size(main_index));
  sub.configure(source, resolution_size(0));
  // One fixed time, so every iteration stamps the same text.
  const platform::LocalTime now = platform::local_now();
  for (auto _ : state) {
    stamp.stamp(source, now);
    main.scale(source);
    sub.scale(source);
    // Keeps the scaled pictures from being optimised away.
    benchmark::DoNotOptimize(main.picture());
    benchmark::DoNotOptimize(sub.picture());
  }
  // One item is one frame.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) +
                 (s.format == kSourceI420 ? " I420" : " YUYV") + " -> main " +
                 std::to_string(resolution_size(main_index).width) + "x" +
                 std::to_string(resolution_size(main_index).height));
}

void BM_StampOnly(benchmark::State& state) {
  const Source& s = kSources[state.range(0)];
  std::vector<uint8_t> pixels(size_t(s.width) * s.height * 2, 100);
  const SourcePicture source{pixels.data(), s.width, s.height, s.format};
  const std::string font = std::string(TARNWICK_PROGRAM_FOLDER) + "/M.ttf";
  PictureStamp stamp(font.c_str(), "Camera 1");
  const platform::LocalTime now = platform::local_now();
  for (auto _ : state) {
    stamp.stamp(source, now);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Eighteen runs: each of the three sources with each main resolution index from 0 to 5.
BENCHMARK(BM_StampAndScale)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"source", "main_index"})
    ->Unit(benchmark::kMicrosecond);
// The stamp alone over each source, on a buffer of one value.
BENCHMARK(BM_StampOnly)->DenseRange(0, 2)->ArgName("source")->Unit(benchmark::kMicrosecond);

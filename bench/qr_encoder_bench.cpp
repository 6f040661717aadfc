// Cost of one drawing of the device identifier's symbol (eight masks scored),
// of the largest symbol, and of a text that splits into a segment per byte.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/qr_encoder.h"

namespace {

void encode(benchmark::State& state, const std::string& text) {
  auto qr = std::make_unique<QrEncoder>();
  for (auto _ : state) {
    bool ok = qr->Encode(QrEncoder::kLevelM, 0, 1, QrEncoder::kAutoMask, text.c_str(), 0);
    benchmark::DoNotOptimize(ok);
  }
}

void BM_DeviceUidWithChannel(benchmark::State& state) { encode(state, "Pabcdef123456:005"); }
void BM_Version40(benchmark::State& state) { encode(state, std::string(2331, 'q')); }

void BM_AlternatingClasses(benchmark::State& state) {
  std::string text;
  while (text.size() < 3000) text += "a1";
  encode(state, text);
}

}  // namespace

BENCHMARK(BM_DeviceUidWithChannel);
BENCHMARK(BM_Version40);
BENCHMARK(BM_AlternatingClasses);

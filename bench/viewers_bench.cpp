// Live viewers of a main stream on loopback, in one run for 1, 4 and 16
// viewers: what share of the frames produced reaches each viewer, and how
// long a frame takes from tarnwick_datacallback to the viewer's receipt.
//   delivered   frames received / (frames produced x viewers); 1 = nothing lost
//   median_ms   time from the push to the receipt, median over all receipts
//   p99_ms      the same, 99th percentile; target under 5 ms on a quiet
//               machine, every frame delivered
//   p99_target  the ratio p99_ms / 5 ms; at most 1 meets the target
//   channels    channels used: a channel serves at most five viewers, so 16
//               viewers watch the same stream pushed into four channels
//   wake_p99_ms how late a thread that sleeps 4 ms at a time wakes, 99th
//               percentile over the same seconds: the machine's own floor
//               under every latency above (near 0.1 ms on a quiet machine)
// The stream: 25 frames a second for 12 s, a 60000-byte key frame every
// second and 12000-byte frames between, each carrying its sequence number.
// Viewers answer keep-alives and read as fast as they can; the ring's
// writer wakes the connection threads that watch it, so a frame leaves as
// soon as it is pushed.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libpinewell/command_server.h"
#include "libpinewell/connection_thread.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/connection_viewer.h"
#include "tests/pinewell/fake_channel.h"

namespace {

using Clock = std::chrono::steady_clock;
using pinewell_test::Bytes;

constexpr char kUid[] = "P0A1B2C3D4E5F";
constexpr char kPassword[] = "bench-password";
constexpr int kFps = 25;
constexpr int kFrames = 12 * kFps;
constexpr double kP99TargetMs = 5.0;
constexpr int kViewersPerChannel = 5;

int check(const char* password) { return std::strcmp(password, kPassword) == 0 ? 0 : 1; }

struct Receipt {
  int channel;
  uint32_t sequence;
  Clock::time_point at;
};

// Reads a logged-in viewer's socket until stopped, noting each live frame.
void read_frames(pinewell_test::NvViewer& viewer, int channel, std::atomic<bool>& stop,
                 std::vector<Receipt>& receipts) {
  while (!stop.load()) {
    size_t before = viewer.media().size();
    viewer.collect_media(before + 1, 50);
    auto now = Clock::now();
    while (!viewer.media().empty()) {
      const pinewell_test::MediaFrameSeen& m = viewer.media().front();
      if (m.kind == 0 && m.data.size() >= 4) {
        uint32_t sequence;
        std::memcpy(&sequence, m.data.data(), 4);
        receipts.push_back({channel, sequence, now});
      }
      viewer.media().pop_front();
    }
  }
}

// The lateness of timed wake-ups on this machine while the frames flow.
void measure_wake_lateness(std::atomic<bool>& stop, std::vector<double>& late_ms) {
  constexpr auto kNap = std::chrono::milliseconds(4);
  while (!stop.load()) {
    const auto before = Clock::now();
    std::this_thread::sleep_for(kNap);
    late_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before - kNap).count());
  }
}

double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  std::nth_element(values.begin(), values.begin() + long(at), values.end());
  return values[at];
}

void BM_LiveViewers(benchmark::State& state) {
  const int viewers = int(state.range(0));
  const int channels = (viewers + kViewersPerChannel - 1) / kViewersPerChannel;
  pinewell::set_server_log_sink([](std::string_view) {});
  pinewell::set_command_port(0);
  pinewell::set_connection_factory(pinewell::connection_create);
  if (tarnwick_startserver(kUid, "", 6000, check) != 0) {
    state.SkipWithError("the server did not start");
    return;
  }
  std::vector<std::unique_ptr<pinewell_test::FakeChannel>> fakes;
  for (int ch = 0; ch < channels; ++ch) {
    fakes.push_back(std::make_unique<pinewell_test::FakeChannel>(ch));
    ChannelRecord record = fakes.back()->record();
    tarnwick_startchl(&record);
  }

  std::vector<std::unique_ptr<pinewell_test::NvViewer>> clients;
  for (int i = 0; i < viewers; ++i) {
    auto v = std::make_unique<pinewell_test::NvViewer>(pinewell::command_port_bound());
    if (v->login(i / kViewersPerChannel, kPassword, kUid).result != 0) {
      state.SkipWithError("a viewer was refused");
      break;
    }
    v->play(1, 0);
    v->sync();
    clients.push_back(std::move(v));
  }

  std::vector<std::vector<Clock::time_point>> pushed(
      static_cast<size_t>(channels), std::vector<Clock::time_point>(kFrames));
  std::vector<std::vector<Receipt>> receipts(clients.size());
  std::vector<double> wake_late_ms;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    readers.emplace_back(measure_wake_lateness, std::ref(stop), std::ref(wake_late_ms));
    for (size_t i = 0; i < clients.size(); ++i)
      readers.emplace_back(read_frames, std::ref(*clients[i]), int(i) / kViewersPerChannel,
                           std::ref(stop), std::ref(receipts[i]));
    auto next = Clock::now();
    for (uint32_t sequence = 0; sequence < uint32_t(kFrames); ++sequence) {
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(1000000 / kFps);
      bool key = sequence % kFps == 0;
      Bytes frame(key ? 60000 : 12000, uint8_t(sequence));
      std::memcpy(frame.data(), &sequence, 4);
      for (int ch = 0; ch < channels; ++ch) {
        pushed[size_t(ch)][sequence] = Clock::now();
        tarnwick_datacallback(ch, 0, frame.data(), int(frame.size()), key ? 3 : 1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (std::thread& t : readers) t.join();
  }

  std::vector<double> latencies;
  size_t received = 0;
  for (const auto& list : receipts) {
    for (const Receipt& r : list) {
      if (r.sequence >= uint32_t(kFrames)) continue;
      ++received;
      latencies.push_back(std::chrono::duration<double, std::milli>(
                              r.at - pushed[size_t(r.channel)][r.sequence])
                              .count());
    }
  }
  state.counters["viewers"] = viewers;
  state.counters["channels"] = channels;
  state.counters["delivered"] = double(received) / (double(kFrames) * viewers);
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["p99_target"] = percentile(latencies, 0.99) / kP99TargetMs;
  state.counters["wake_p99_ms"] = percentile(wake_late_ms, 0.99);

  clients.clear();
  tarnwick_stopserver();
  pinewell::set_command_port(pinewell::kCommandPort);
  pinewell::set_server_log_sink(nullptr);
}

BENCHMARK(BM_LiveViewers)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

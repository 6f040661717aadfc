// CPU per recorded main frame of N PC cameras (N = 1, 4, 16) through the
// whole pipeline: virtual cameras (640x480 YUYV at 15 fps, paced by the
// wall clock) through start_channel, the capture (stamp, scale, motion
// detection), the main and sub encoders and the recorder, against the
// ffmpeg command line doing the equivalent work per camera: the same
// virtual camera, split, scaled to 640x480 and (at 10 fps) 320x240 in
// 4:2:0, and two x264 encodes with our preset, tune, rates and key
// intervals and -threads 1, written to files. Both run one after the
// other for the same time in the same run, so that both see the same
// machine.
//   ours_ms      process CPU per recorded main frame (the recordings'
//                main frames, counted in their files)
//   ffmpeg_ms    the ffmpeg processes' CPU per main frame produced
//   ratio        ours_ms / ffmpeg_ms; target at most 0.8
// Without sound on both sides (the anchor has none). Files go below
// TARNWICK_BENCH_DIR, else the system's temporary folder, and are removed.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "store/config_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 8;
constexpr int kFps = 15;
constexpr char kCameraGraph[] = "testsrc2=size=640x480:rate=15,format=yuyv422,realtime";

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

fs::path bench_folder() {
  const char* dir = std::getenv("TARNWICK_BENCH_DIR");
  fs::path base = fs::path(dir && *dir ? dir : fs::temp_directory_path().string()) /
                  "tarnwick-end-to-end-bench";
  fs::remove_all(base);
  fs::create_directories(base);
  return base;
}

uint32_t le32(const std::vector<char>& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Main-stream frames in a recording file: the frame count of its header,
// then 16-byte index entries whose byte 12 is the stream.
uint64_t main_frames_in(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 32) return 0;
  const uint32_t index = le32(bytes, 16), count = le32(bytes, 28);
  uint64_t main = 0;
  for (uint32_t i = 0; i < count && index + size_t(i) * 16 + 16 <= bytes.size(); ++i)
    main += bytes[index + size_t(i) * 16 + 12] == 0;
  return main;
}

uint64_t recorded_main_frames(const fs::path& root) {
  uint64_t frames = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".mda")
      frames += main_frames_in(entry.path());
  return frames;
}

struct Measure {
  double cpu_seconds;
  uint64_t main_frames;
};

// N channels of virtual cameras through the whole pipeline for kSeconds.
Measure run_ours(int cameras, const fs::path& home) {
  std::string list;
  for (int i = 0; i < cameras; ++i)
    list += (i ? ";" : "") + std::string("Cam") + std::to_string(i) + "=" + kCameraGraph;
  setenv("TARNWICK_VIRTUAL_CAMERAS", list.c_str(), 1);
  setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
  setenv("HOME", home.c_str(), 1);
  sysconf_reset_cache_for_test();
  char root[512] = {};
  sysconf_get_root(root);
  const double start = cpu_seconds(RUSAGE_SELF);
  for (int ch = 0; ch < cameras; ++ch) {
    CameraRecord& camera = camera_table[ch];
    camera = CameraRecord{};
    camera.type = kCameraPc;
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof(camera.name), "Camera %d", ch + 1);
    camera.source.pc.device_number = ch + 1;
    start_channel(ch);
  }
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  for (int ch = 0; ch < cameras; ++ch) {
    stop_channel(ch);
    camera_table[ch] = CameraRecord{};
  }
  const double used = cpu_seconds(RUSAGE_SELF) - start;
  return {used, recorded_main_frames(root)};
}

std::vector<std::string> ffmpeg_command(int camera, const fs::path& out) {
  const std::string input = "testsrc2=size=640x480:rate=15:duration=" +
                            std::to_string(kSeconds) + ",format=yuyv422,realtime";
  auto x264 = [](const char* rate, const char* vbv, const char* gop) {
    return std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-tune",
                                    "zerolatency", "-profile:v", "baseline", "-level", "30",
                                    "-b:v", rate, "-maxrate", vbv, "-bufsize", vbv, "-g", gop,
                                    "-threads", "1", "-f", "h264"};
  };
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-filter_threads", "1",
      "-filter_complex_threads", "1", "-f", "lavfi", "-i", input, "-filter_complex",
      "[0:v]split=2[a][b];[a]scale=640:480:flags=fast_bilinear,format=yuv420p[m];"
      "[b]fps=10,scale=320:240:flags=fast_bilinear,format=yuv420p[s]",
      "-map", "[m]"};
  for (auto& a : x264("512k", "768k", "15")) args.push_back(a);
  args.push_back((out / ("main" + std::to_string(camera) + ".264")).string());
  args.push_back("-map");
  args.push_back("[s]");
  for (auto& a : x264("256k", "384k", "10")) args.push_back(a);
  args.push_back((out / ("sub" + std::to_string(camera) + ".264")).string());
  return args;
}

// N ffmpeg processes side by side, each one camera's worth.
Measure run_ffmpeg(int cameras, const fs::path& out, bool* failed) {
  const double start = cpu_seconds(RUSAGE_CHILDREN);
  std::vector<pid_t> children;
  for (int i = 0; i < cameras; ++i) {
    std::vector<std::string> args = ffmpeg_command(i, out);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0)
      children.push_back(pid);
    else
      *failed = true;
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *failed = true;
  }
  return {cpu_seconds(RUSAGE_CHILDREN) - start, uint64_t(cameras) * kSeconds * kFps};
}

void BM_EndToEndAgainstFfmpeg(benchmark::State& state) {
  const int cameras = int(state.range(0));
  set_program_folder(TARNWICK_PROGRAM_FOLDER);
  platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
  const fs::path base = bench_folder();
  Measure ours{}, ffmpeg{};
  bool failed = false;
  for (auto _ : state) {
    ffmpeg = run_ffmpeg(cameras, base, &failed);
    ours = run_ours(cameras, base / "home");
  }
  if (failed) state.SkipWithError("ffmpeg failed");
  if (ours.main_frames == 0) state.SkipWithError("nothing was recorded");
  const double ours_ms = ours.cpu_seconds * 1e3 / double(std::max<uint64_t>(ours.main_frames, 1));
  const double ffmpeg_ms = ffmpeg.cpu_seconds * 1e3 / double(ffmpeg.main_frames);
  state.counters["cameras"] = cameras;
  state.counters["main_frames"] = double(ours.main_frames);
  state.counters["ours_ms"] = ours_ms;
  state.counters["ffmpeg_ms"] = ffmpeg_ms;
  state.counters["ratio"] = ours_ms / ffmpeg_ms;
  platform::set_message_box_handler(nullptr);
  fs::remove_all(base);
}

BENCHMARK(BM_EndToEndAgainstFfmpeg)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

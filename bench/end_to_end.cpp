// CPU per recorded main frame of N PC cameras (N = 1, 4, 16) through the
// whole pipeline: virtual cameras (640x480 YUYV at 15 fps, paced by the
// wall clock) through start_channel, the capture (stamp, scale, motion
// detection), the main and sub encoders and the recorder, against the
// ffmpeg command line doing the equivalent work per camera: the same
// virtual camera, converted to 640x480 4:2:0, stamped with the camera name
// and the date and time in the same font, split, the sub picture scaled to
// 320x240 at 10 fps, and two x264 encodes with our preset, tune, profile,
// level, rates and key intervals and -threads 1, written to files.
//
// Both run at the same time, so that both see the same machine, and both
// are measured in their steady state only: from kWarmUpSeconds after every
// anchor writes its stream and our channels run, for kWindowSeconds. A recorder runs for hours; what it costs to
// start (for ffmpeg mostly loading its libraries, about half a second of
// CPU per process) says nothing about the CPU a recorded frame costs.
//   ours_ms      this process's CPU in the window per main frame recorded in
//                the window (the recordings' index entries stamped in it)
//   ffmpeg_ms    the ffmpeg processes' CPU in the window per main frame
//                they produced in it (15 a second each)
//   ratio        ours_ms / ffmpeg_ms; target at most 0.8
//   excess_ms    ours_ms - ffmpeg_ms: what a recorded frame costs us beyond
//                the anchor (both sides pay the same for the virtual camera
//                and for x264, which dilute the ratio)
//   camera_ms    what the virtual camera alone costs per picture: one more
//                ffmpeg runs only the camera's graph in the same window
//                (drawing the test pattern and packing it costs about half
//                of the anchor; a real camera hands over a finished picture)
//   pipeline_ratio  (ours_ms - camera_ms) / (ffmpeg_ms - camera_ms): what
//                each side adds to the camera, compared
// Our side also runs the motion detection, which the anchor has no
// equivalent for, and writes the format's index; both count against us.
// Without sound on both sides (the anchor has none). Run with
// --benchmark_repetitions to see the spread on a loaded machine. Files go
// below TARNWICK_BENCH_DIR, else the system's temporary folder, and are
// removed.
#include <benchmark/benchmark.h>

#include <signal.h>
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "platform/base/paths.h"
#include "store/config_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpSeconds = 3;
constexpr int kWindowSeconds = 10;
// A ceiling only: the anchor is interrupted once the window is over.
constexpr int kAnchorSeconds = 120;
// How long every anchor and our side get to start before the warm-up.
constexpr int kStartSeconds = 30;
constexpr int kFps = 15;
constexpr char kCameraGraph[] = "testsrc2=size=640x480:rate=15,format=yuyv422,realtime";

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of a running process so far, in seconds: per thread to the
// nanosecond (the schedstat of each live thread), and for the whole process
// to the clock tick (its stat, which keeps what ended threads used).
struct ChildCpu {
  std::map<std::string, double> threads;
  double ticked = 0;
};

ChildCpu child_cpu(pid_t pid) {
  ChildCpu cpu;
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& task : fs::directory_iterator(proc / "task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long on_cpu_ns = 0;
    if (in >> on_cpu_ns) cpu.threads[task.path().filename().string()] = double(on_cpu_ns) / 1e9;
  }
  std::ifstream in(proc / "stat");
  std::string line;
  std::getline(in, line);
  // Fields 14 and 15, user and system time, counted after the command name.
  const size_t name_end = line.rfind(')');
  if (name_end != std::string::npos) {
    std::istringstream fields(line.substr(name_end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (fields >> user >> system) cpu.ticked = double(user + system) / double(sysconf(_SC_CLK_TCK));
  }
  return cpu;
}

// What a process used between two readings: the threads' sum when every
// thread of the first reading still runs, else the ticks.
double cpu_between(const ChildCpu& before, const ChildCpu& after) {
  double sum = 0;
  for (const auto& [tid, seconds] : after.threads) {
    auto was = before.threads.find(tid);
    sum += seconds - (was == before.threads.end() ? 0 : was->second);
  }
  for (const auto& [tid, seconds] : before.threads)
    if (!after.threads.count(tid)) return after.ticked - before.ticked;
  return sum;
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

// Main-stream frames of a recording file stamped in [from_ms, to_ms) of the
// day: the frame count of its header, then 16-byte index entries {offset,
// length, time in ms of the day, stream, ...}.
uint64_t main_frames_in(const fs::path& file, uint32_t from_ms, uint32_t to_ms) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 32) return 0;
  const uint32_t index = le32(bytes, 16), count = le32(bytes, 28);
  uint64_t main = 0;
  for (uint32_t i = 0; i < count && index + size_t(i) * 16 + 16 <= bytes.size(); ++i) {
    const size_t entry = index + size_t(i) * 16;
    const uint32_t time = le32(bytes, entry + 8);
    main += bytes[entry + 12] == 0 && time >= from_ms && time < to_ms;
  }
  return main;
}

// No folder (nothing was recorded) counts none.
uint64_t recorded_main_frames(const fs::path& root, uint32_t from_ms, uint32_t to_ms) {
  uint64_t frames = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".mda")
      frames += main_frames_in(it->path(), from_ms, to_ms);
  return frames;
}

// The camera name and the time as our capture stamps them: white, 24
// pixels high, in the program's font, at (20, 20) and (400, 20).
std::string stamp_filters(int camera) {
  const std::string font = platform::join_path(program_folder, "M.ttf");
  const std::string common = ":fontfile=" + font + ":fontsize=24:fontcolor=white:y=20";
  return "drawtext=text=Camera " + std::to_string(camera + 1) + common + ":x=20," +
         "drawtext=text='%{localtime\\:%Y-%m-%d %H\\\\\\:%M\\\\\\:%S}'" + common + ":x=400";
}

std::string camera_input() {
  return "testsrc2=size=640x480:rate=15:duration=" + std::to_string(kAnchorSeconds) +
         ",format=yuyv422,realtime";
}

std::vector<std::string> ffmpeg_command(int camera, const fs::path& out) {
  const std::string input = camera_input();
  auto x264 = [](const char* rate, const char* vbv, const char* gop) {
    return std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-tune",
                                    "zerolatency", "-profile:v", "baseline", "-level", "30",
                                    "-b:v", rate, "-maxrate", vbv, "-bufsize", vbv, "-g", gop,
                                    "-threads", "1", "-f", "h264"};
  };
  // The text goes on after the conversion to 4:2:0: ffmpeg draws no text
  // into packed 4:2:2, and the sub picture is scaled from the stamped one.
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-filter_threads", "1",
      "-filter_complex_threads", "1", "-f", "lavfi", "-i", input, "-filter_complex",
      "[0:v]scale=640:480:flags=fast_bilinear,format=yuv420p," + stamp_filters(camera) +
          ",split=2[m][b];[b]fps=10,scale=320:240:flags=fast_bilinear,format=yuv420p[s]",
      "-map", "[m]"};
  for (auto& a : x264("512k", "768k", "15")) args.push_back(a);
  args.push_back((out / ("main" + std::to_string(camera) + ".264")).string());
  args.push_back("-map");
  args.push_back("[s]");
  for (auto& a : x264("256k", "384k", "10")) args.push_back(a);
  args.push_back((out / ("sub" + std::to_string(camera) + ".264")).string());
  return args;
}

// The virtual camera and nothing else: its pictures are only unpacked
// into frames, without a copy, and dropped.
std::vector<std::string> camera_only_command() {
  return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
          "-i",     camera_input(), "-f", "null", "-"};
}

pid_t spawn(std::vector<std::string> args, bool* failed) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0) return pid;
  *failed = true;
  return 0;
}

std::vector<pid_t> start_ffmpeg(int cameras, const fs::path& out, bool* failed) {
  std::vector<pid_t> children;
  for (int i = 0; i < cameras; ++i)
    if (pid_t pid = spawn(ffmpeg_command(i, out), failed)) children.push_back(pid);
  return children;
}

std::vector<ChildCpu> read_ffmpeg_cpu(const std::vector<pid_t>& children) {
  std::vector<ChildCpu> cpu;
  for (pid_t pid : children) cpu.push_back(child_cpu(pid));
  return cpu;
}

// Until every anchor writes its main stream: loading ffmpeg's libraries
// takes seconds when 16 start at once on a loaded machine, and must not
// fall into the window.
void wait_until_encoding(int cameras, const fs::path& out, bool* failed) {
  const auto give_up = Clock::now() + std::chrono::seconds(kStartSeconds);
  for (int i = 0; i < cameras; ++i) {
    const fs::path main = out / ("main" + std::to_string(i) + ".264");
    std::error_code error;
    while (fs::file_size(main, error) == 0 || error) {
      if (Clock::now() > give_up) {
        *failed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

// Interrupted, ffmpeg finishes its files and ends with its own status for
// a signal; only a run that ended before that failed.
void stop_ffmpeg(const std::vector<pid_t>& children) {
  for (pid_t pid : children) kill(pid, SIGINT);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

// N channels of virtual cameras through the whole pipeline, each set up as
// the program sets a camera up: on the channel of its number (pccam.ids, in
// the fresh home) and under its own name, "Camera <N>", which the anchor
// stamps too. An empty text, or why a channel did not start.
std::string start_ours(int cameras, const fs::path& home) {
  std::string list;
  for (int i = 0; i < cameras; ++i)
    list += (i ? ";" : "") + std::string("Camera ") + std::to_string(i + 1) + "=" + kCameraGraph;
  setenv("TARNWICK_VIRTUAL_CAMERAS", list.c_str(), 1);
  setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  sysconf_reset_cache_for_test();
  std::vector<CameraEntry> present(size_t(cameras) + 4);
  const int count = Tarnwick_EnumPCCamera(int(present.size()), present.data());
  if (count != cameras)
    return std::to_string(count) + " virtual cameras listed instead of " + std::to_string(cameras);
  for (int ch = 0; ch < cameras; ++ch) {
    CameraRecord& camera = camera_table[ch];
    camera = CameraRecord{};
    camera.type = kCameraPc;
    camera_record_defaults(&camera);
    std::snprintf(camera.name, sizeof(camera.name), "%s", present[size_t(ch)].name);
    camera.source.pc.device_number = present[size_t(ch)].number;
    if (start_channel(ch) != 0) return "channel " + std::to_string(ch) + " (" + camera.name + ") did not start";
  }
  return "";
}

void stop_ours(int cameras) {
  for (int ch = 0; ch < cameras; ++ch) {
    stop_channel(ch);
    camera_table[ch] = CameraRecord{};
  }
}

struct Window {
  double ours_cpu = 0;
  double ffmpeg_cpu = 0;
  double camera_cpu = 0;  // the camera-only ffmpeg
  double seconds = 0;
  uint32_t from_ms = 0;  // local ms of the day
  uint32_t to_ms = 0;
  std::string not_started;  // why our side did not run, if it did not
};

// Both sides running for the warm-up, then measured over the window.
Window run_side_by_side(int cameras, const fs::path& base, bool* failed) {
  Window w;
  const std::vector<pid_t> children = start_ffmpeg(cameras, base, failed);
  std::vector<pid_t> camera_only;
  if (pid_t pid = spawn(camera_only_command(), failed)) camera_only.push_back(pid);
  w.not_started = start_ours(cameras, base / "home");
  wait_until_encoding(cameras, base, failed);
  std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
  const auto begin = Clock::now();
  w.from_ms = platform::local_now().ms_of_day();
  w.ours_cpu = -process_cpu_seconds();
  const std::vector<ChildCpu> ffmpeg_before = read_ffmpeg_cpu(children);
  const std::vector<ChildCpu> camera_before = read_ffmpeg_cpu(camera_only);
  std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
  w.ours_cpu += process_cpu_seconds();
  const std::vector<ChildCpu> ffmpeg_after = read_ffmpeg_cpu(children);
  const std::vector<ChildCpu> camera_after = read_ffmpeg_cpu(camera_only);
  if (camera_after.empty() || camera_after[0].threads.empty())
    *failed = true;
  else
    w.camera_cpu = cpu_between(camera_before[0], camera_after[0]);
  for (size_t i = 0; i < children.size(); ++i) {
    // A process that ended inside the window made fewer frames than counted.
    if (ffmpeg_after[i].threads.empty()) *failed = true;
    w.ffmpeg_cpu += cpu_between(ffmpeg_before[i], ffmpeg_after[i]);
  }
  w.to_ms = platform::local_now().ms_of_day();
  w.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  stop_ours(cameras);
  stop_ffmpeg(children);
  stop_ffmpeg(camera_only);
  return w;
}

void BM_EndToEndAgainstFfmpeg(benchmark::State& state) {
  const int cameras = int(state.range(0));
  set_program_folder(TARNWICK_PROGRAM_FOLDER);
  platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
  const fs::path base = bench_folder();
  Window w;
  bool failed = false;
  for (auto _ : state) w = run_side_by_side(cameras, base, &failed);
  char root[512] = {};
  sysconf_get_root(root);
  const uint64_t ours_frames = recorded_main_frames(root, w.from_ms, w.to_ms);
  const double ffmpeg_frames = double(cameras) * kFps * w.seconds;
  if (failed) state.SkipWithError("ffmpeg failed or ended inside the window");
  else if (!w.not_started.empty()) state.SkipWithError(("our side did not run: " + w.not_started).c_str());
  else if (ours_frames == 0) state.SkipWithError("nothing was recorded (or the window crossed midnight)");
  const double ours_ms = w.ours_cpu * 1e3 / double(std::max<uint64_t>(ours_frames, 1));
  const double ffmpeg_ms = w.ffmpeg_cpu * 1e3 / ffmpeg_frames;
  state.counters["cameras"] = cameras;
  state.counters["main_frames"] = double(ours_frames);
  state.counters["ours_ms"] = ours_ms;
  state.counters["ffmpeg_ms"] = ffmpeg_ms;
  state.counters["ratio"] = ours_ms / ffmpeg_ms;
  state.counters["excess_ms"] = ours_ms - ffmpeg_ms;
  const double camera_ms = w.camera_cpu * 1e3 / (kFps * w.seconds);
  state.counters["camera_ms"] = camera_ms;
  state.counters["pipeline_ratio"] = (ours_ms - camera_ms) / (ffmpeg_ms - camera_ms);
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

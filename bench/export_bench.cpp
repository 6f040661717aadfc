// The export of a 30-minute recording to MP4 against a plain remux of the
// same H.264 stream, in the same run:
//   export_s  export_run over the recording file: read through the
//             channel's Recorder, the AVI written (sound expanded to PCM),
//             the converter's remux with the sound made AAC, the AVI removed
//   copy_s    "ffmpeg -c copy" of the recording's H.264 stream, extracted
//             once into a raw .h264 file, to MP4 (no sound)
//   ratio     export_s / copy_s: what the AVI step and the sound cost
// The recording (640x480, 15 pictures a second with a key frame every
// second, and 8000 Hz A-law sound) is a 10-second clip from FFmpeg's
// encoder repeated, written once by a real Recorder under the test clock,
// into TARNWICK_BENCH_DIR, else the system's temporary folder, and removed
// at the end. Needs ffmpeg on the search path.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/channel_runtime.h"
#include "export/export_thread.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/process.h"
#include "store/record_queries.h"
#include "store/recorder.h"

namespace {

constexpr int kChannel = 0;
constexpr int kFps = 15;
constexpr int kClipSeconds = 10;
constexpr int kRecordingSeconds = 30 * 60 - 1;  // the recorder ends a file at 30 minutes
constexpr int kSoundBlock = 400;                // 50 ms of A-law

struct Picture {
  int type;
  std::vector<uint8_t> bytes;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The clip's pictures, each with the parameter sets in front of a key
// frame, as the channel's encoder stores them.
std::vector<Picture> encode_clip(const std::string& folder) {
  const std::string clip = folder + "/clip.h264";
  int rc = platform::run_program(
      "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=15", "-t",
                 std::to_string(kClipSeconds), "-c:v", "libx264", "-profile:v", "baseline", "-g",
                 std::to_string(kFps), "-x264-params", "repeat-headers=1", "-bsf:v",
                 "filter_units=remove_types=6", "-f", "h264", "file:" + clip},
      120000);
  std::vector<Picture> pictures;
  if (rc != 0) return pictures;
  FILE* f = std::fopen(clip.c_str(), "rb");
  std::vector<uint8_t> s;
  for (int c; f && (c = std::fgetc(f)) != EOF;) s.push_back(uint8_t(c));
  if (f) std::fclose(f);
  // Split at start codes; parameter sets wait for the slice they belong to.
  std::vector<uint8_t> pending;
  size_t i = 0;
  auto next_start = [&](size_t from) {
    for (size_t k = from; k + 3 <= s.size(); ++k)
      if (s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1) return k > 0 && s[k - 1] == 0 ? k - 1 : k;
    return s.size();
  };
  i = next_start(0);
  while (i < s.size()) {
    size_t header = s[i + 2] == 1 ? i + 3 : i + 4;
    size_t end = next_start(header);
    int nal = s[header] & 0x1f;
    pending.insert(pending.end(), s.begin() + long(i), s.begin() + long(end));
    if (nal == 1 || nal == 5) {
      pictures.push_back({nal == 5 ? int(kFrameKey) : int(kFrameOther), pending});
      pending.clear();
    }
    i = end;
  }
  return pictures;
}

// Today at 01:00 local time, so that half an hour stays inside the day.
int64_t one_in_the_morning_ms() {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  t.tm_hour = 1, t.tm_min = 0, t.tm_sec = 0;
  return int64_t(std::mktime(&t)) * 1000;
}

// Writes the recording and the H.264 stream it holds; the recording's file.
bool record(const std::string& root, const std::vector<Picture>& clip, const std::string& h264_path,
            RecordFileInfo* file) {
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  Recorder* r = recorder_create(kChannel, root.c_str(), &always);
  FILE* h264 = std::fopen(h264_path.c_str(), "wb");
  const int64_t start = one_in_the_morning_ms();
  const uint32_t start_of_day_ms = 3600 * 1000;
  const std::vector<uint8_t> sound(kSoundBlock, 0xD5);
  const int pictures = kRecordingSeconds * kFps;
  int sound_blocks = 0;
  for (int n = 0; n < pictures; ++n) {
    const uint32_t ms = uint32_t(int64_t(n) * 1000 / kFps);
    for (; sound_blocks * 50 <= int(ms); ++sound_blocks) {
      platform::set_test_clock(start + sound_blocks * 50);
      r->write_frame(r->state, kStreamAudio, kFrameAudio, sound.data(), kSoundBlock,
                     start_of_day_ms + uint32_t(sound_blocks * 50));
    }
    const Picture& p = clip[size_t(n) % clip.size()];
    platform::set_test_clock(start + ms);
    r->write_frame(r->state, kStreamMain, p.type, p.bytes.data(), int(p.bytes.size()), start_of_day_ms + ms);
    std::fwrite(p.bytes.data(), 1, p.bytes.size(), h264);
  }
  std::fclose(h264);
  r->destroy(r->state);
  std::free(r);
  platform::clear_test_clock();

  time_t now = std::time(nullptr);
  tm day{};
  localtime_r(&now, &day);
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  int32_t count = 0;
  std::string record_root = root + "/record";
  nvr_avplayback_getrecordfilelist(kChannel, record_root.c_str(), name, name, 0, 86400000u, file, 1, &count);
  return count == 1;
}

void BM_ExportAgainstPlainRemux(benchmark::State& state) {
  const char* dir = std::getenv("TARNWICK_BENCH_DIR");
  std::filesystem::path base =
      std::filesystem::path(dir && *dir ? dir : std::filesystem::temp_directory_path().string()) /
      "tarnwick-export-bench";
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  const std::string root = base.string(), h264 = root + "/stream.h264";

  std::vector<Picture> clip = encode_clip(root);
  RecordFileInfo file{};
  if (clip.size() != size_t(kClipSeconds * kFps) || !record(root, clip, h264, &file)) {
    state.SkipWithError("the recording could not be made (is ffmpeg there?)");
    std::filesystem::remove_all(base);
    return;
  }
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  channel_runtime_table[kChannel].recorder = recorder_create(kChannel, root.c_str(), &always);

  double export_s = 0, copy_s = 0;
  bool exported = true;
  for (auto _ : state) {
    ExportThreadArgs args;
    args.request = file;
    args.target = root + "/exported";
    auto start = std::chrono::steady_clock::now();
    exported = export_run(&args) == ExportOutcome::kExported && exported;
    export_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    platform::run_program("ffmpeg", {"-v", "error", "-y", "-framerate", std::to_string(kFps), "-i",
                                     "file:" + h264, "-c", "copy", "file:" + root + "/copied.mp4"},
                          kExportConverterTimeoutMs);
    copy_s = seconds_since(start);
    state.SetIterationTime(export_s);
  }
  if (!exported) state.SkipWithError("the export failed");
  state.counters["recording_s"] = (file.end_ms - file.start_ms) / 1000.0;
  state.counters["export_s"] = export_s;
  state.counters["copy_s"] = copy_s;
  state.counters["ratio"] = copy_s > 0 ? export_s / copy_s : 0;

  Recorder* r = channel_runtime_table[kChannel].recorder;
  r->destroy(r->state);
  std::free(r);
  channel_runtime_table[kChannel].recorder = nullptr;
  std::filesystem::remove_all(base);
}

BENCHMARK(BM_ExportAgainstPlainRemux)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

// Frames per second that a playback opened by time delivers over a whole
// day of 48 recording files, against plain sequential reads of the same
// frames from the same files, in the same run:
//   playback_fps    PlaybackOpenByTime over the day, main stream and sound,
//                   read into the export's 512 KiB buffer to the end
//   sequential_fps  each file opened with stdio, its frame index read in
//                   one go, then every frame read in file order without a
//                   seek, the same ones counted
//   ratio           playback / sequential; the container's bookkeeping
//                   (index reads, filtering, moving from file to file)
//   read_fps        each file opened, its header and frame index read with
//                   read(), then its data area read straight through with
//                   read() in the reader's 64 KiB windows, every frame's
//                   bytes copied out of them into the same buffer
//   ratio_read      playback / read_fps: the reader against plain read()
//                   of the same files' data; target >= 0.9
// Both read from the page cache after the first pass: this measures the
// reader, not the disk. The best time of each over the iterations is used.
// The day is written once by a real Recorder under the test clock, into
// TARNWICK_BENCH_DIR, else the system's temporary folder, and removed at
// the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "store/playback.h"
#include "store/record_queries.h"
#include "store/recorder.h"

namespace {

constexpr int kChannel = 0;
constexpr uint32_t kBufferSize = 524288;
constexpr uint32_t kDayMs = 86400000;

struct Frame {
  int stream;
  int type;
  std::vector<uint8_t> bytes;
};

// One second of a channel, thinned to keep a day on disk near 500 MB:
// main and sub stream 5 fps each with a key frame every second, and five
// sound blocks.
std::vector<Frame> one_second_of_frames() {
  std::vector<Frame> frames;
  for (int tick = 0; tick < 5; ++tick) {
    frames.push_back({kStreamMain, tick == 0 ? kFrameKey : kFrameOther,
                      std::vector<uint8_t>(tick == 0 ? 2000 : 400, uint8_t(tick))});
    frames.push_back({kStreamSub, tick == 0 ? kFrameKey : kFrameOther,
                      std::vector<uint8_t>(tick == 0 ? 600 : 120, uint8_t(tick))});
    frames.push_back({kStreamAudio, kFrameAudio, std::vector<uint8_t>(160, 0xD5)});
  }
  return frames;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 2024-01-01 00:00:00 to 23:59:59 recorded: 48 files of 30 minutes.
void record_day(const std::string& root) {
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  Recorder* r = recorder_create(kChannel, root.c_str(), &always);
  std::vector<Frame> frames = one_second_of_frames();
  const int64_t midnight = int64_t(1704067200) * 1000;
  for (uint32_t second = 0; second < kDayMs / 1000; ++second) {
    for (size_t i = 0; i < frames.size(); ++i) {
      uint32_t ms = second * 1000 + uint32_t(i / 3) * 200;
      platform::set_test_clock(midnight + ms);
      const Frame& f = frames[i];
      r->write_frame(r->state, f.stream, f.type, f.bytes.data(), int(f.bytes.size()), ms);
    }
  }
  r->destroy(r->state);
  std::free(r);
  platform::clear_test_clock();
}

std::string day_folder(const std::string& root) {
  return root + "/record/chl" + std::to_string(kChannel) + "/2024-01-01/";
}

uint64_t read_by_time(const std::string& root, std::vector<uint8_t>& buffer) {
  PlaybackTimeRequest q{2024, 1, 1, 0, kDayMs - 1};
  std::string record_root = root + "/record";
  PlaybackHandle* h = playback_open_time_below(record_root.c_str(), kChannel, &q, 0, 1);
  if (!h) return 0;
  uint64_t frames = 0;
  int32_t type = 0;
  uint32_t time_ms = 0;
  for (;;) {
    playback_read_frame(h, buffer.data(), uint32_t(buffer.size()), &type, &time_ms);
    if (type == kFrameEnd) break;
    ++frames;
  }
  playback_close(h);
  return frames;
}

// The same frames without the container's reader: every file in index
// order, its whole frame index in one read, then the whole data area read
// straight through, frame by frame, with stdio's buffer and no seek (the
// sub-stream frames are read and dropped).
uint64_t read_plain(const std::vector<std::string>& files, std::vector<uint8_t>& buffer) {
  uint64_t frames = 0;
  std::vector<FrameIndexEntry> index;
  for (const std::string& path : files) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) continue;
    RecordFileHeader header{};
    if (std::fread(&header, sizeof(header), 1, file) == 1) {
      index.resize(header.frame_count);
      std::fseek(file, long(header.index_offset), SEEK_SET);
      size_t n = std::fread(index.data(), sizeof(FrameIndexEntry), index.size(), file);
      std::fseek(file, long(kFrameDataOffset), SEEK_SET);
      for (size_t i = 0; i < n; ++i) {
        const FrameIndexEntry& e = index[i];
        if (std::fread(buffer.data(), 1, e.length, file) != e.length) break;
        frames += e.stream != kStreamSub;
      }
    }
    std::fclose(file);
  }
  return frames;
}

// The same frames with plain read() calls of the reader's own window size:
// the header, the whole frame index in one read, then the data area
// straight through in 64 KiB reads, each frame's bytes copied out of the
// window into the buffer as the reader hands them over. One read() per
// frame would pay a system call for every few kilobytes, which no reader
// of these files needs to.
uint64_t read_with_read_calls(const std::vector<std::string>& files, std::vector<uint8_t>& buffer) {
  uint64_t frames = 0;
  std::vector<FrameIndexEntry> index;
  std::vector<uint8_t> window(kFrameReadWindow);
  for (const std::string& path : files) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    RecordFileHeader header{};
    if (read(fd, &header, sizeof header) == ssize_t(sizeof header)) {
      index.resize(header.frame_count);
      const size_t bytes = index.size() * sizeof(FrameIndexEntry);
      const ssize_t got = pread(fd, index.data(), bytes, off_t(header.index_offset));
      const size_t n = got > 0 ? size_t(got) / sizeof(FrameIndexEntry) : 0;
      lseek(fd, off_t(kFrameDataOffset), SEEK_SET);
      uint64_t window_start = kFrameDataOffset;
      size_t window_length = 0;
      bool whole = true;
      for (size_t i = 0; i < n && whole; ++i) {
        uint64_t at = index[i].data_offset;
        size_t left = index[i].length, copied = 0;
        while (left > 0) {
          if (at < window_start) whole = false;  // frames lie back to back
          if (!whole) break;
          if (at >= window_start + window_length) {
            window_start += window_length;
            const ssize_t filled = read(fd, window.data(), window.size());
            if (filled <= 0) {
              whole = false;
              break;
            }
            window_length = size_t(filled);
            continue;
          }
          const size_t from = size_t(at - window_start);
          const size_t take = std::min(left, window_length - from);
          std::memcpy(buffer.data() + copied, window.data() + from, take);
          copied += take;
          at += take;
          left -= take;
        }
        if (whole) frames += index[i].stream != kStreamSub;
      }
    }
    close(fd);
  }
  return frames;
}

void BM_PlaybackByTimeAgainstSequentialReads(benchmark::State& state) {
  const char* dir = std::getenv("TARNWICK_BENCH_DIR");
  std::filesystem::path base =
      std::filesystem::path(dir && *dir ? dir : std::filesystem::temp_directory_path().string()) /
      "tarnwick-playback-bench";
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  record_day(base.string());

  std::vector<std::string> files;
  for (const RecordIndexEntry& e : day_index_read(day_folder(base.string()).c_str()))
    files.push_back(day_folder(base.string()) + e.file_name);
  if (files.size() != 48) state.SkipWithError("the day does not hold 48 files");

  std::vector<uint8_t> buffer(kBufferSize);
  double best_playback = 1e9, best_plain = 1e9, best_read = 1e9;
  uint64_t playback_frames = 0, plain_frames = 0, read_frames = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    plain_frames = read_plain(files, buffer);
    best_plain = std::min(best_plain, seconds_since(start));
    start = std::chrono::steady_clock::now();
    read_frames = read_with_read_calls(files, buffer);
    best_read = std::min(best_read, seconds_since(start));
    start = std::chrono::steady_clock::now();
    playback_frames = read_by_time(base.string(), buffer);
    double playback = seconds_since(start);
    state.SetIterationTime(playback);
    best_playback = std::min(best_playback, playback);
  }
  if (playback_frames != plain_frames || read_frames != plain_frames)
    state.SkipWithError("the readers disagree");
  state.counters["files"] = double(files.size());
  state.counters["frames"] = double(playback_frames);
  state.counters["playback_fps"] = double(playback_frames) / best_playback;
  state.counters["sequential_fps"] = double(plain_frames) / best_plain;
  state.counters["ratio"] = best_plain / best_playback;
  state.counters["read_fps"] = double(read_frames) / best_read;
  state.counters["ratio_read"] = best_read / best_playback;
  std::filesystem::remove_all(base);
}

BENCHMARK(BM_PlaybackByTimeAgainstSequentialReads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

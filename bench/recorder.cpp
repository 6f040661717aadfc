// Frames per second that a Recorder stores, against plain sequential writes
// of the same frame bytes to a file on the same disk, in the same run. Each
// run writes a 30-minute recording's worth and ends with its files on the
// disk (fsync): a recorder that runs for hours goes at the disk's pace.
//   ratio              recorder / a plain stdio writer (fopen, fwrite per
//                      frame, fclose); target >= 0.9
//   ratio_same_buffer  recorder / a plain writer given the recorder's own
//                      128 KiB stream buffer: what the container's
//                      bookkeeping costs (index entries, header and day
//                      index entry brought to disk every 90 frames)
//   ratio_fair         recorder / a plain writer with the same 128 KiB
//                      buffer that also makes the writes the format
//                      requires: every 90 frames their 16-byte index
//                      entries, the 32-byte header and the 28-byte day index
//                      entry, each at its place, and at the close the data
//                      brought to the disk before and after the header;
//                      what our code costs beyond the format; target >= 0.95
// The best time of each writer over the iterations is used: other work on
// the machine only ever adds time. The files go to TARNWICK_BENCH_DIR, else
// the system's temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "store/record_container.h"
#include "store/recorder.h"

namespace {

struct Frame {
  int stream;
  int type;
  std::vector<uint8_t> bytes;
};

// One second of a channel: main stream 15 fps (a 20 KB key frame every
// second, 4 KB otherwise), sub stream 10 fps (8 KB key, 1.5 KB otherwise) and
// 20 sound blocks of 400 bytes, interleaved as the threads deliver them.
std::vector<Frame> one_second_of_frames() {
  std::vector<Frame> frames;
  {
    for (int tick = 0; tick < 60; ++tick) {  // 60 ticks of 1/60 s
      if (tick % 4 == 0)
        frames.push_back({kStreamMain, tick == 0 ? kFrameKey : kFrameOther,
                          std::vector<uint8_t>(tick == 0 ? 20000 : 4000, uint8_t(tick))});
      if (tick % 6 == 0)
        frames.push_back({kStreamSub, tick == 0 ? kFrameKey : kFrameOther,
                          std::vector<uint8_t>(tick == 0 ? 8000 : 1500, uint8_t(tick))});
      if (tick % 3 == 0) frames.push_back({kStreamAudio, kFrameAudio, std::vector<uint8_t>(400, 0xD5)});
    }
  }
  return frames;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sync_to_disk(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// A recording file's worth: 30 minutes.
constexpr int kSeconds = 1800;

double time_recorder(const std::vector<Frame>& frames, const std::string& root) {
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  auto start = std::chrono::steady_clock::now();
  Recorder* r = recorder_create(0, root.c_str(), &always);
  for (int second = 0; second < kSeconds; ++second)
    for (const Frame& f : frames)
      r->write_frame(r->state, f.stream, f.type, f.bytes.data(), int(f.bytes.size()), 0);
  r->destroy(r->state);
  std::free(r);
  std::string day = root + "/record/chl0/2024-01-01/";
  sync_to_disk(day + "120000.mda");
  sync_to_disk(day + "record.idx");
  return seconds_since(start);
}

double time_plain(const std::vector<Frame>& frames, const std::string& path, bool same_buffer) {
  auto start = std::chrono::steady_clock::now();
  FILE* file = std::fopen(path.c_str(), "wb");
  static char buffer[sizeof(RecordFileWriter::frame_buffer)];
  if (same_buffer) std::setvbuf(file, buffer, _IOFBF, sizeof(buffer));
  for (int second = 0; second < kSeconds; ++second)
    for (const Frame& f : frames) std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
  std::fclose(file);
  sync_to_disk(path);
  return seconds_since(start);
}

// The writes the container format itself asks for, without the recorder:
// frames gathered in a buffer of the recorder's size and written at their
// offsets, and every 90 frames their index entries, the header and the day
// index entry.
double time_plain_with_index(const std::vector<Frame>& frames, const std::string& folder) {
  constexpr uint32_t kEvery = kSyncEveryFrames;
  auto start = std::chrono::steady_clock::now();
  int data = open((folder + "/plain.mda").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int index = open((folder + "/plain.idx").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static uint8_t buffer[kFrameBufferSize];
  RecordFileHeader header{};
  header.index_offset = kFrameIndexOffset;
  uint8_t day_entry[kRecordIndexEntrySize] = {};
  FrameIndexEntry pending[kEvery];
  uint32_t pending_count = 0, used = 0;
  uint64_t buffer_offset = kFrameDataOffset, next = kFrameDataOffset;
  bool ok = pwrite(data, &header, sizeof header, 0) == ssize_t(sizeof header);
  auto flush = [&] {
    if (used) ok &= pwrite(data, buffer, used, off_t(buffer_offset)) == ssize_t(used);
    buffer_offset += used;
    used = 0;
  };
  auto sync = [&](bool to_medium) {
    flush();
    const off_t at = off_t(header.index_offset + header.frame_count * kFrameIndexEntrySize);
    const size_t bytes = pending_count * sizeof(FrameIndexEntry);
    ok &= pwrite(data, pending, bytes, at) == ssize_t(bytes);
    if (to_medium) fdatasync(data);
    header.frame_count += pending_count;
    header.index_bytes += pending_count * kFrameIndexEntrySize;
    pending_count = 0;
    ok &= pwrite(data, &header, sizeof header, 0) == ssize_t(sizeof header);
    if (to_medium) fdatasync(data);
    ok &= pwrite(index, day_entry, sizeof day_entry, 0) == ssize_t(sizeof day_entry);
    if (to_medium) fdatasync(index);
  };
  for (int second = 0; second < kSeconds; ++second) {
    for (const Frame& f : frames) {
      const uint32_t length = uint32_t(f.bytes.size());
      if (used + length > sizeof buffer) flush();
      std::memcpy(buffer + used, f.bytes.data(), length);
      used += length;
      pending[pending_count++] = FrameIndexEntry{uint32_t(next), length, 0, uint8_t(f.stream),
                                                 uint8_t(f.type), {}};
      next += length;
      if (pending_count == kEvery) sync(false);
    }
  }
  sync(true);
  close(data);
  close(index);
  if (!ok) std::fprintf(stderr, "the plain writer with the index failed\n");
  return seconds_since(start);
}

void BM_RecorderAgainstPlainWrites(benchmark::State& state) {
  const char* dir = std::getenv("TARNWICK_BENCH_DIR");
  std::filesystem::path base =
      std::filesystem::path(dir && *dir ? dir : std::filesystem::temp_directory_path().string()) /
      "tarnwick-recorder-bench";
  std::filesystem::create_directories(base);
  // A fixed noon: the clock stands still, so no run crosses midnight or
  // rolls over into a second file.
  platform::set_test_clock(int64_t(1704110400) * 1000);
  std::vector<Frame> frames = one_second_of_frames();
  double best_recorder = 1e9, best_plain = 1e9, best_same_buffer = 1e9, best_fair = 1e9;
  std::string plain_path = (base / "plain.bin").string();
  for (auto _ : state) {
    std::filesystem::remove_all(base / "record");
    std::filesystem::remove(plain_path);
    best_plain = std::min(best_plain, time_plain(frames, plain_path, false));
    std::filesystem::remove(plain_path);
    best_same_buffer = std::min(best_same_buffer, time_plain(frames, plain_path, true));
    std::filesystem::remove(plain_path);
    // Gone before the clock starts, as the recorder's are: truncating the
    // last run's files would be timed on this writer alone.
    std::filesystem::remove(base / "plain.mda");
    std::filesystem::remove(base / "plain.idx");
    best_fair = std::min(best_fair, time_plain_with_index(frames, base.string()));
    double recorder = time_recorder(frames, base.string());
    state.SetIterationTime(recorder);
    best_recorder = std::min(best_recorder, recorder);
  }
  double n = double(frames.size()) * kSeconds;
  state.counters["recorder_fps"] = n / best_recorder;
  state.counters["plain_fps"] = n / best_plain;
  state.counters["ratio"] = best_plain / best_recorder;
  state.counters["ratio_same_buffer"] = best_same_buffer / best_recorder;
  state.counters["ratio_fair"] = best_fair / best_recorder;
  platform::clear_test_clock();
  std::filesystem::remove_all(base);
}

BENCHMARK(BM_RecorderAgainstPlainWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

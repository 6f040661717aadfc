// recording_check <record_root> <out_folder>
//
// Looks over what a running (or killed) Tarnwick left below a recording
// root, for a check by hand after a full disk or a crash:
//  - reads every day index and every .mda it names with a parser of its own
//    (not the store's readers), sorts each counted frame index entry into a
//    sound one (bytes in the data area, inside the file) or a damaged one
//    (length 0, offset inside the index area, or bytes past the file's end),
//    and writes the sound main and sub stream frames of each file to
//    <out_folder>/chl<N>_<day>_<HHMMSS>.{main,sub}.h264 for a decoder to try;
//  - plays each day back with the store's own playback (by time, the whole
//    day, main and then sub stream with sound) and counts what a viewer
//    gets, above all frames of length 0.
// With --hold it instead keeps one recording open for a while, as a viewer
// playing it back does, to watch the quota clean-up pass it over.
// The results are the lines that begin with "CHECK" on standard error
// (the store's own messages go to standard output). Exits 1 when anything
// counted is damaged or playback delivered an empty frame.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/playback.h"
#include "store/record_container.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Totals {
  uint64_t files = 0, counted = 0, damaged = 0, zero = 0, in_index = 0, past_end = 0;
  uint64_t main = 0, sub = 0, audio = 0, main_before_key = 0, sub_before_key = 0;
  uint64_t played_main = 0, played_sub = 0, played_empty = 0;
};

void check_file(const std::string& path, const std::string& out_stem, Totals* t) {
  std::vector<uint8_t> b = read_all(path);
  if (b.size() < 32) {
    std::fprintf(stderr, "CHECK file %s: %zu bytes, no header\n", path.c_str(), b.size());
    return;
  }
  uint32_t count = u32_at(b, 28), index_offset = u32_at(b, 16);
  uint64_t zero = 0, in_index = 0, past_end = 0, main = 0, sub = 0, audio = 0;
  uint64_t main_before_key = 0, sub_before_key = 0;
  bool main_key = false, sub_key = false;
  std::ofstream main_out(out_stem + ".main.h264", std::ios::binary);
  std::ofstream sub_out(out_stem + ".sub.h264", std::ios::binary);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = size_t(index_offset) + 16 * size_t(i);
    if (e + 16 > b.size()) {
      ++past_end;
      continue;
    }
    uint32_t offset = u32_at(b, e), length = u32_at(b, e + 4);
    int stream = b[e + 12], type = b[e + 13];
    if (length == 0) {
      ++zero;
      continue;
    }
    if (offset < kFrameDataOffset) {
      ++in_index;
      continue;
    }
    if (uint64_t(offset) + length > b.size()) {
      ++past_end;
      continue;
    }
    const char* bytes = reinterpret_cast<const char*>(&b[offset]);
    if (stream == kStreamMain) {
      ++main;
      main_key |= type == kFrameKey;
      if (!main_key) ++main_before_key;
      main_out.write(bytes, length);
    } else if (stream == kStreamSub) {
      ++sub;
      sub_key |= type == kFrameKey;
      if (!sub_key) ++sub_before_key;
      sub_out.write(bytes, length);
    } else {
      ++audio;
    }
  }
  std::fprintf(stderr,
               "CHECK file %s: size %zu counted %u main %lu (before first key %lu) sub %lu "
               "(before first key %lu) audio %lu damaged: zero %lu in-index %lu past-end %lu\n",
               path.c_str(), b.size(), count, main, main_before_key, sub, sub_before_key, audio,
               zero, in_index, past_end);
  t->files += 1;
  t->counted += count;
  t->zero += zero;
  t->in_index += in_index;
  t->past_end += past_end;
  t->damaged += zero + in_index + past_end;
  t->main += main;
  t->sub += sub;
  t->audio += audio;
  t->main_before_key += main_before_key;
  t->sub_before_key += sub_before_key;
}

// Plays the whole day of one stream with sound; the video frames delivered.
uint64_t play_day(const std::string& record_root, int channel, int year, int month, int day,
                  int stream, Totals* t) {
  PlaybackTimeRequest q{year, month, day, 0, 86400000};
  PlaybackHandle* h = playback_open_time_below(record_root.c_str(), channel, &q, stream, 1);
  if (!h) {
    std::fprintf(stderr, "CHECK playback chl%d %04d-%02d-%02d stream %d: nothing to play\n",
                 channel, year, month, day, stream);
    return 0;
  }
  std::vector<uint8_t> buffer(1 << 21);
  uint64_t video = 0, audio = 0, empty = 0;
  for (;;) {
    int32_t type = 0;
    uint32_t time = 0;
    int n = playback_read_frame(h, buffer.data(), uint32_t(buffer.size()), &type, &time);
    if (type == kFrameEnd) break;
    if (n <= 0) {
      ++empty;
      std::fprintf(stderr, "CHECK empty frame of type %d at %u ms\n", type, time);
    }
    (type == kFrameAudio ? audio : video) += 1;
  }
  playback_close(h);
  std::fprintf(stderr,
               "CHECK playback chl%d %04d-%02d-%02d stream %d: video %lu audio %lu empty %lu\n",
               channel, year, month, day, stream, video, audio, empty);
  t->played_empty += empty;
  return video;
}

// Holds one recording open through the store's playback, as a remote
// viewer playing it does, for `seconds`.
int hold(const std::string& root, int channel, const char* day, const char* name, int seconds) {
  RecordFileInfo file{};
  file.channel = channel;
  if (std::sscanf(day, "%d-%d-%d", &file.year, &file.month, &file.day) != 3) return 2;
  std::snprintf(file.name, sizeof(file.name), "%s", name);
  PlaybackHandle* h = playback_open_file_below(root.c_str(), channel, &file, kStreamMain, 1);
  std::fprintf(stderr, "CHECK hold %s/%s: %s\n", day, name, h ? "playing" : "cannot open");
  if (!h) return 1;
  sleep(unsigned(seconds));
  playback_close(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--hold") == 0)
    return hold(argv[2], std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]));
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: %s <record_root> <out_folder>\n"
                 "       %s --hold <record_root> <channel> <YYYY-MM-DD> <HHMMSS.mda> <seconds>\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string root = argv[1], out = argv[2];
  Totals t;
  for (const std::string& chl : names_in(root)) {
    int channel = 0;
    if (std::sscanf(chl.c_str(), "chl%d", &channel) != 1) continue;
    for (const std::string& day : names_in(root + "/" + chl)) {
      int year = 0, month = 0, mday = 0;
      if (std::sscanf(day.c_str(), "%d-%d-%d", &year, &month, &mday) != 3) continue;
      const std::string folder = root + "/" + chl + "/" + day + "/";
      std::vector<uint8_t> idx = read_all(folder + kDayIndexName);
      std::fprintf(stderr, "CHECK index %s: %zu bytes, %zu entries%s\n",
                   (folder + kDayIndexName).c_str(), idx.size(), idx.size() / 28,
                   idx.size() % 28 ? " (not whole entries)" : "");
      for (size_t off = 0; off + 28 <= idx.size(); off += 28) {
        const char* name = reinterpret_cast<const char*>(&idx[off + 12]);
        std::string file(name, strnlen(name, 16));
        if (file.empty()) {
          std::fprintf(stderr, "CHECK index entry at %zu is empty\n", off);
          continue;
        }
        if (read_all(folder + file).empty()) continue;  // deleted by the quota
        check_file(folder + file, out + "/" + chl + "_" + day + "_" + file.substr(0, 6), &t);
      }
      t.played_main += play_day(root, channel, year, month, mday, kStreamMain, &t);
      t.played_sub += play_day(root, channel, year, month, mday, kStreamSub, &t);
    }
  }
  std::fprintf(stderr,
               "CHECK total: files %lu counted %lu damaged %lu (zero %lu in-index %lu past-end "
               "%lu) main %lu (before first key %lu) sub %lu (before first key %lu) audio %lu; "
               "played main %lu sub %lu empty %lu\n",
               t.files, t.counted, t.damaged, t.zero, t.in_index, t.past_end, t.main,
               t.main_before_key, t.sub, t.sub_before_key, t.audio, t.played_main, t.played_sub,
               t.played_empty);
  return t.damaged || t.played_empty ? 1 : 0;
}

// The recordings of a channel read back as their format describes them,
// and their pictures and sound decoded by FFmpeg, independent of the
// program's own reader: for tests that check what a channel recorded.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/stream_encoder_decoder.h"
#include "tests/support/temp_dir.h"

namespace recorded_frames {

// ---- the recording files, read as their format describes them ----

struct RecordedFrame {
  int stream;
  int frame_type;
  uint32_t time_ms;
  std::vector<uint8_t> bytes;
};

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// A .mda: a 32-byte header ("RFFR", reserved, version 2, index capacity,
// index offset 32, index bytes, index area, frame count), then 16-byte
// index entries (data offset, length, time, stream, frame type), then the
// frames' bytes.
inline std::vector<RecordedFrame> read_recording(const std::string& path) {
  std::vector<uint8_t> file = testing_support::read_file(path);
  std::vector<RecordedFrame> frames;
  EXPECT_GE(file.size(), 32u);
  if (file.size() < 32) return frames;
  EXPECT_EQ(le32(file, 0), 0x52464652u);
  EXPECT_EQ(le32(file, 8), 2u);
  const uint32_t index_offset = le32(file, 16);
  const uint32_t count = le32(file, 28);
  EXPECT_EQ(le32(file, 20), count * 16);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = index_offset + size_t(i) * 16;
    const uint32_t offset = le32(file, entry), length = le32(file, entry + 4);
    EXPECT_LE(size_t(offset) + length, file.size());
    if (size_t(offset) + length > file.size()) break;
    frames.push_back({file[entry + 12], file[entry + 13], le32(file, entry + 8),
                      std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length)});
  }
  return frames;
}

inline std::vector<RecordedFrame> read_channel_recordings(const std::string& channel_folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(channel_folder))
    if (entry.path().extension() == ".mda") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<RecordedFrame> frames;
  for (const std::string& file : files) {
    std::vector<RecordedFrame> more = read_recording(file);
    frames.insert(frames.end(), more.begin(), more.end());
  }
  return frames;
}

// ---- FFmpeg as the independent decoder ----

struct Luma {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;
  uint8_t at(int x, int row) const { return y[size_t(row) * width + x]; }
};

class Decoder {
 public:
  explicit Decoder(AVCodecID id) : decoder_(id) {}

  // Pictures (luma plane) or sound (samples as one row) of one frame.
  std::vector<Luma> decode(const std::vector<uint8_t>& bytes) {
    std::vector<Luma> out;
    decoder_.decode(bytes, [&](const AVFrame& frame) {
      Luma l;
      if (decoder_.context().codec_type == AVMEDIA_TYPE_AUDIO) {
        l.width = frame.nb_samples;
        l.height = 1;
        const int16_t* samples = reinterpret_cast<const int16_t*>(frame.data[0]);
        int16_t loudest = 0;
        for (int i = 0; i < frame.nb_samples; ++i)
          loudest = std::max<int16_t>(loudest, int16_t(std::abs(samples[i])));
        l.y.push_back(uint8_t(loudest >> 8));
      } else {
        l.width = frame.width;
        l.height = frame.height;
        for (int row = 0; row < l.height; ++row)
          l.y.insert(l.y.end(), frame.data[0] + row * frame.linesize[0],
                     frame.data[0] + row * frame.linesize[0] + l.width);
      }
      out.push_back(std::move(l));
    });
    return out;
  }

 private:
  testing_support::FfmpegDecoder decoder_;
};

inline std::vector<Luma> decode_stream(const std::vector<RecordedFrame>& frames, int stream,
                                AVCodecID codec) {
  Decoder decoder(codec);
  std::vector<Luma> out;
  for (const RecordedFrame& f : frames) {
    if (f.stream != stream) continue;
    std::vector<Luma> decoded = decoder.decode(f.bytes);
    out.insert(out.end(), decoded.begin(), decoded.end());
  }
  return out;
}

}  // namespace recorded_frames

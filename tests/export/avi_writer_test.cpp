/*
 * Tests the AVI export: a recorder opened from H.264 parameter sets or a JPEG picture and fed
 * timestamped video and audio, plus the buffered AviOutput layer beneath it. Each writer test
 * records into a temporary file. read_avi then parses the bytes back: it checks the fixed header
 * offsets, walks the movi list chunk by chunk and reads the idx1 entries, so tests can match
 * chunks against index entries. The last tests hand the files to ffprobe and ffmpeg to check that
 * external tools play them and convert them to MP4. The AviOutput tests drive put, seek and flush
 * directly on a FILE to see when buffered bytes reach the disk and how errors are reported.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/g711_alaw.h"
#include "export/avi_output.h"
#include "export/avi_writer.h"
#include "platform/base/files.h"
#include "platform/base/process.h"
#include "tests/capture/h264_sps_writer.h"
#include "tests/capture/h264_sps_x264.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

// Parameter sets of Debian's libx264 (baseline, 640x480 at 15 fps:
// num_units_in_tick 1, time_scale 30), as the export passes them.
const char kX264ParameterSets[] =
    "00 00 00 01 67 42 c0 16 da 02 80 f6 c0 44 00 00 03 00 04 00 00 03 00 7a 3c 58 ba 80"
    "00 00 00 01 68 ce 0f c8";

// Every recording here starts writing at this stamp, so it is time 0. The offsets added in the
// tests are milliseconds after it.
constexpr uint32_t kBaseTime = 36000000;  // 10:00:00, in ms since midnight

// One 16-byte idx1 record. The offset counts from the "movi" list type at file offset 322, and the
// size leaves out any pad byte.
struct IndexEntry {
  std::string id;
  uint32_t flags, offset, size;
};

// One chunk of the movi list. The data holds the payload only, without the 8-byte header or the
// pad byte.
struct Chunk {
  std::string id;
  size_t offset;  // of the chunk id
  std::vector<uint8_t> data;
};

// A reader of what the writer produced, written from the AVI layout: the
// fixed header offsets, the chunks of the movi list and the idx1 entries.
struct AviFile {
  // The whole file as read from disk. The offset accessors index into it directly.
  std::vector<uint8_t> bytes;
  // Chunks of both streams in file order.
  std::vector<Chunk> movi;
  // idx1 entries in the order they are stored.
  std::vector<IndexEntry> index;

  // Little-endian, as AVI stores its numbers. bytes.at throws past the end, so a truncated file
  // fails the test instead of reading beyond the buffer.
  uint32_t u32(size_t at) const {
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
           uint32_t(bytes.at(at + 3)) << 24;
  }
  uint16_t u16(size_t at) const { return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8); }
  // The four raw bytes at the offset, compared against codes such as "RIFF" or "00dc".
  std::string fourcc(size_t at) const { return std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4); }
  // Pointers into movi, so they stay valid only while this AviFile lives and movi is unchanged.
  // "00dc" is stream 0, the video.
  std::vector<const Chunk*> video() const {
    std::vector<const Chunk*> v;
    for (const Chunk& c : movi)
      if (c.id == "00dc") v.push_back(&c);
    return v;
  }
};

// The header lists always end at 314, so the movi LIST sits at a fixed place. 326 is where its
// first chunk begins.
AviFile read_avi(const std::string& path) {
  AviFile f;
  f.bytes = read_file(path);
  // A file shorter than 326 bytes cannot reach the first movi chunk. It fails the test and comes
  // back with empty chunk and index lists.
  EXPECT_GE(f.bytes.size(), 326u);
  if (f.bytes.size() < 326) return f;
  EXPECT_EQ(f.fourcc(0), "RIFF");
  EXPECT_EQ(f.fourcc(8), "AVI ");
  EXPECT_EQ(f.fourcc(314), "LIST");
  EXPECT_EQ(f.fourcc(322), "movi");
  // The LIST size counts from the "movi" type at 322 onward, so adding it to 322 gives the end of
  // the list.
  size_t movi_end = 322 + f.u32(318);
  // Each chunk is an 8-byte header (id and size) followed by its payload. The loop stops once
  // fewer than 8 bytes remain in the list.
  for (size_t at = 326; at + 8 <= movi_end;) {
    uint32_t size = f.u32(at + 4);
    EXPECT_LE(at + 8 + size, movi_end) << "chunk at " << at;
    // A size that runs past the list stops the walk, so a corrupt size cannot make the copy read
    // outside the list.
    if (at + 8 + size > movi_end) break;
    f.movi.push_back({f.fourcc(at), at, {f.bytes.begin() + long(at) + 8, f.bytes.begin() + long(at + 8 + size)}});
    // An odd payload is followed by a pad byte that its size leaves out. A 301-byte chunk
    // therefore advances 8 + 301 + 1 = 310 bytes.
    at += 8 + size + (size & 1);
  }
  // idx1 follows the movi list at the next even offset.
  size_t idx1 = movi_end + (movi_end & 1);
  EXPECT_EQ(f.fourcc(idx1), "idx1");
  // Each entry is 16 bytes, so the chunk size divided by 16 is the entry count.
  uint32_t entries = f.u32(idx1 + 4) / 16;
  for (uint32_t i = 0; i < entries; ++i) {
    size_t at = idx1 + 8 + 16 * i;
    f.index.push_back({f.fourcc(at), f.u32(at + 4), f.u32(at + 8), f.u32(at + 12)});
  }
  // idx1 must be the last thing in the file, with nothing trailing.
  EXPECT_EQ(idx1 + 8 + 16 * entries, f.bytes.size());
  return f;
}

std::vector<uint8_t> parameter_sets() { return from_hex(kX264ParameterSets); }

// Passes the parameter sets to the recorder as its header data. The recorder returns null when it
// refuses them.
AviRecorder* open_h264(const std::string& path, const std::vector<uint8_t>& sets = parameter_sets()) {
  return avi_recorder_open(path.c_str(), sets.data(), int(sets.size()));
}

// Builds an NAL unit of exactly size bytes: a four- or three-byte start code, the header byte,
// then filler derived from the position so chunks differ. The low five bits of the header give the
// type: 0x65 is 5 (IDR) and 0x41 is 1.
std::vector<uint8_t> slice(uint8_t nal_header, size_t size, bool long_start_code = true) {
  std::vector<uint8_t> frame = long_start_code ? std::vector<uint8_t>{0, 0, 0, 1, nal_header}
                                               : std::vector<uint8_t>{0, 0, 1, nal_header};
  while (frame.size() < size) frame.push_back(uint8_t(frame.size() * 7));
  return frame;
}

// --- real streams -----------------------------------------------------------

// Where the first IDR slice starts, behind a four- or three-byte start code.
size_t idr_offset(const std::vector<uint8_t>& frame) {
  // Four-byte start codes are searched first. Otherwise the three-byte tail of 00 00 00 01 would
  // be found one byte too late.
  for (size_t i = 0; i + 4 < frame.size(); ++i)
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 1 && (frame[i + 4] & 0x1f) == 5)
      return i;
  for (size_t i = 0; i + 3 < frame.size(); ++i)
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && (frame[i + 3] & 0x1f) == 5) return i;
  // 0 means not found. The caller rejects that with ASSERT_GT.
  return 0;
}

// ffprobe's -of flat output as key -> value, quotes removed.
std::map<std::string, std::string> probe(const std::string& path) {
  std::string out;
  // -of flat prints lines such as streams.stream.0.width=640. The call has a 60 s timeout.
  int rc = platform::run_program("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-show_format",
                                             "-of", "flat", path},
                                 60000, &out);
  EXPECT_EQ(rc, 0) << out;
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    // Lines without '=' are skipped. A repeated key keeps its last value.
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // A value that starts with a quote loses its first and last character.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// A missing key fails the test and yields -1. std::stod throws on a value that is not a number.
double number(const std::map<std::string, std::string>& values, const std::string& key) {
  auto it = values.find(key);
  EXPECT_NE(it, values.end()) << key;
  return it == values.end() ? -1 : std::stod(it->second);
}

}  // namespace

// The whole header of an H.264 file without frames, field by field at the
// offsets of the AVI layout.
TEST(AviWriter, HeaderOfAnH264File) {
  TempDir dir;
  AviRecorder* w = open_h264(dir.file("a.avi"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(avi_recorder_close(w), 0);
  AviFile f = read_avi(dir.file("a.avi"));
  std::vector<uint8_t> sets = parameter_sets();
  // 326 header bytes, then one chunk (8 + sets), then the idx1 header (8) and a single 16-byte
  // entry. This only holds if the sets have an even length, since otherwise a pad byte would
  // follow them.
  ASSERT_EQ(f.bytes.size(), 326 + 8 + sets.size() + 8 + 16);

  // Sizes follow from the offsets. hdrl runs from 20 to 314 (294 bytes), the video strl from 96 to
  // 212 (116), the audio strl from 220 to 314 (94) and the WAVEFORMATEX from 296 to 314 (18).
  // dwMicroSecPerFrame is 1000000/60 = 16666, since the ticks are dwScale/dwRate = 1/60 s.
  // dwMaxBytesPerSec is 8000 mono 16-bit samples, or 16000 bytes a second. rcFrame and the paired
  // 16-bit fields put their first value in the low half.
  struct Field {
    size_t at;
    uint32_t value;
    const char* what;
  } fields[] = {
      {4, uint32_t(f.bytes.size() - 8), "RIFF size"},
      {16, 294, "hdrl size"},
      {28, 56, "avih size"},
      {32, 16666, "dwMicroSecPerFrame"},
      {36, 16000, "dwMaxBytesPerSec"},
      {40, 0, "dwPaddingGranularity"},
      {44, 0x910, "dwFlags"},
      {48, 1, "dwTotalFrames: the parameter-set chunk"},
      {52, 0, "dwInitialFrames"},
      {56, 2, "dwStreams"},
      {60, 0x100000, "dwSuggestedBufferSize"},
      {64, 640, "dwWidth"},
      {68, 480, "dwHeight"},
      {92, 116, "video strl size"},
      {104, 56, "video strh size"},
      {116, 0, "strh flags"},
      {120, 0, "priority and language"},
      {124, 0, "initial frames"},
      {128, 1, "dwScale"},
      {132, 60, "dwRate"},
      {136, 0, "dwStart"},
      {140, 1, "video dwLength"},
      {144, 0x100000, "video suggested buffer"},
      {148, 0xFFFFFFFF, "video quality"},
      {152, 0, "video sample size"},
      {156, 0, "rcFrame left, top"},
      {160, 480u << 16 | 640u, "rcFrame right, bottom"},
      {168, 40, "strf size"},
      {172, 40, "biSize"},
      {176, 640, "biWidth"},
      {180, 480, "biHeight"},
      {184, 24u << 16 | 1u, "planes, bit count"},
      {192, 640 * 480 * 3, "biSizeImage"},
      {196, 0, ""}, {200, 0, ""}, {204, 0, ""}, {208, 0, ""},
      {216, 94, "audio strl size"},
      {228, 56, "audio strh size"},
      {236, 1, "audio fccHandler"},
      {252, 1, "audio dwScale"},
      {256, 8000, "audio dwRate"},
      {264, 0, "audio dwLength"},
      {268, 0x3000, "audio suggested buffer"},
      {272, 0xFFFFFFFF, "audio quality"},
      {276, 1, "audio sample size"},
      {280, 0, ""}, {284, 0, ""},
      {292, 18, "WAVEFORMATEX size"},
      {296, 1u << 16 | 1u, "format tag, channels"},
      {300, 8000, "samples per second"},
      {304, 16000, "average bytes per second"},
      {308, 16u << 16 | 2u, "block align, bits"},
  };
  for (const Field& field : fields) EXPECT_EQ(f.u32(field.at), field.value) << field.what << " at " << field.at;
  // Four-character codes of the header lists and stream types at their fixed offsets.
  for (auto [at, code] : std::vector<std::pair<size_t, const char*>>{
           {12, "LIST"}, {20, "hdrl"}, {24, "avih"}, {88, "LIST"}, {96, "strl"}, {100, "strh"}, {108, "vids"},
           {112, "H264"}, {164, "strf"}, {188, "H264"}, {212, "LIST"}, {220, "strl"}, {224, "strh"},
           {232, "auds"}, {288, "strf"}})
    EXPECT_EQ(f.fourcc(at), code) << at;
  // cbSize is a 16-bit field at 312, the last one before the movi LIST at 314.
  EXPECT_EQ(f.u16(312), 0) << "cbSize";

  ASSERT_EQ(f.movi.size(), 1u);
  EXPECT_EQ(f.movi[0].id, "00dc");
  EXPECT_EQ(f.movi[0].data, sets);
  ASSERT_EQ(f.index.size(), 1u);
  EXPECT_EQ(f.index[0].id, "00dc");
  EXPECT_EQ(f.index[0].flags, 0x110u);
  // Offsets count from the "movi" type at 322, and the first chunk sits at 326.
  EXPECT_EQ(f.index[0].offset, 4u) << "from the movi list type to the chunk";
  EXPECT_EQ(f.index[0].size, sets.size());
}

// A video chunk's place is its time in ticks of 1/60 s; gaps become empty
// chunks, stamps before the origin count as 0.
TEST(AviWriter, VideoTimelineFillsGapsWithEmptyChunks) {
  TempDir dir;
  AviRecorder* w = open_h264(dir.file("a.avi"));
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> idr = slice(0x65, 301), p1 = slice(0x41, 120, false), p2 = slice(0x41, 90);
  // A tick is stamp × 60 / 1000 rounded. At 66 ms that is 3.96, stored as tick 4. Tick 0 is taken
  // by the parameter-set chunk, so the IDR frame moves to the next free place.
  avi_recorder_write_video(w, idr.data(), int(idr.size()), kBaseTime, 1);       // pts 0 -> chunk 1
  avi_recorder_write_video(w, p1.data(), int(p1.size()), kBaseTime + 66, 1);    // pts 4
  avi_recorder_write_video(w, p2.data(), int(p2.size()), kBaseTime + 1000, 1);  // pts 60
  // This stamp counts as tick 0, which is already behind the timeline, so the frame is appended at
  // place 61.
  avi_recorder_write_video(w, p1.data(), int(p1.size()), kBaseTime - 40, 1);    // before the origin: 0
  avi_recorder_write_video(w, nullptr, 10, kBaseTime + 2000, 1);                // ignored
  avi_recorder_write_video(w, p1.data(), 0, kBaseTime + 2000, 1);               // ignored
  // A null recorder is ignored and returns 0.
  EXPECT_EQ(avi_recorder_write_video(nullptr, p1.data(), 10, 0, 1), 0);
  avi_recorder_close(w);

  AviFile f = read_avi(dir.file("a.avi"));
  std::vector<const Chunk*> video = f.video();
  // 62 places: the parameter sets at 0, the IDR frame at 1, empty chunks at 2–3, p1 at 4, empty
  // chunks at 5–59, p2 at 60 and the late p1 at 61.
  ASSERT_EQ(video.size(), 62u);
  EXPECT_EQ(video[0]->data, parameter_sets());
  EXPECT_EQ(video[1]->data, idr);
  EXPECT_TRUE(video[2]->data.empty());
  EXPECT_TRUE(video[3]->data.empty());
  EXPECT_EQ(video[4]->data, p1);
  for (int i = 5; i < 60; ++i) EXPECT_TRUE(video[size_t(i)]->data.empty()) << i;
  EXPECT_EQ(video[60]->data, p2);
  EXPECT_EQ(video[61]->data, p1) << "a stamp before the origin goes in at the next place";
  // Both dwTotalFrames (48) and the video dwLength (140) count the empty chunks too.
  EXPECT_EQ(f.u32(48), 62u);
  EXPECT_EQ(f.u32(140), 62u);

  ASSERT_EQ(f.index.size(), 62u);
  EXPECT_EQ(f.index[1].flags, 0x110u) << "IDR slice behind a four-byte start code";
  EXPECT_EQ(f.index[1].size, 301u) << "odd sizes are stored without the pad byte";
  EXPECT_EQ(f.index[2].flags, 0u);
  EXPECT_EQ(f.index[2].size, 0u);
  EXPECT_EQ(f.index[4].flags, 0x100u);
  EXPECT_EQ(f.bytes[video[1]->offset + 8 + 301], 0) << "pad byte";
  // The following entry's offset does include the pad: 8 header bytes + 301 + 1.
  EXPECT_EQ(f.index[2].offset, f.index[1].offset + 8 + 302);
  for (size_t i = 0; i < f.index.size(); ++i)
    EXPECT_EQ(f.index[i].offset, video[i]->offset - 322) << i;
}

TEST(AviWriter, AudioChunksAndInterleavedIndex) {
  TempDir dir;
  AviRecorder* w = open_h264(dir.file("a.avi"));
  ASSERT_NE(w, nullptr);
  // An odd byte count, to check how dwLength rounds 16-bit samples.
  std::vector<uint8_t> pcm(801);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i);
  std::vector<uint8_t> frame = slice(0x41, 64);
  avi_recorder_write_audio(w, pcm.data(), 800, kBaseTime, 1);
  avi_recorder_write_video(w, frame.data(), int(frame.size()), kBaseTime + 20, 1);
  avi_recorder_write_audio(w, pcm.data(), 801, kBaseTime + 50, 1);
  avi_recorder_write_audio(w, pcm.data(), 0, kBaseTime + 100, 1);  // ignored
  avi_recorder_close(w);

  AviFile f = read_avi(dir.file("a.avi"));
  // (800 + 801) / 2 = 800 samples, so the odd byte does not count as a sample.
  EXPECT_EQ(f.u32(264), (800u + 801u) / 2) << "audio dwLength counts samples";
  // The parameter sets, audio, video and audio. The zero-length write adds nothing.
  ASSERT_EQ(f.movi.size(), 4u);
  EXPECT_EQ(f.movi[1].id, "01wb");
  EXPECT_EQ(f.movi[1].data, std::vector<uint8_t>(pcm.begin(), pcm.begin() + 800));
  // 20 ms is 1.2 ticks of 1/60 s, which rounds to tick 1.
  EXPECT_EQ(f.movi[2].id, "00dc") << "pts 1 follows the parameter sets directly";
  EXPECT_EQ(f.movi[3].id, "01wb");
  EXPECT_EQ(f.movi[3].data.size(), 801u);
  ASSERT_EQ(f.index.size(), 4u);
  const char* ids[] = {"00dc", "01wb", "00dc", "01wb"};
  uint32_t flags[] = {0x110, 0x10, 0x100, 0x10};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.index[i].id, ids[i]) << i;
    EXPECT_EQ(f.index[i].flags, flags[i]) << i;
    // The index keeps file order, with entries of both streams interleaved.
    EXPECT_EQ(f.index[i].offset, f.movi[i].offset - 322) << "in file order: " << i;
    EXPECT_EQ(f.index[i].size, f.movi[i].data.size()) << i;
  }
  // dwTotalFrames counts video chunks only: the parameter sets and one frame.
  EXPECT_EQ(f.u32(48), 2u);
}

TEST(AviWriter, MotionJpegTakesTheStartOfFrameSize) {
  TempDir dir;
  std::string jpeg_path = dir.file("p.jpg");
  std::string log;
  // Produces a single 320x240 JPEG picture with ffmpeg's test source.
  ASSERT_EQ(platform::run_program("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v",
                                             "1", "-f", "mjpeg", "-y", jpeg_path},
                                  60000, &log),
            0)
      << log;
  std::vector<uint8_t> jpeg = read_file(jpeg_path);
  // The picture itself serves as the header data. Width and height come from its start-of-frame
  // marker, and the rate is 1/30 s.
  AviRecorder* w = avi_recorder_open(dir.file("m.avi").c_str(), jpeg.data(), int(jpeg.size()));
  ASSERT_NE(w, nullptr);
  // Ten pictures 100 ms apart, 3 ticks each at 30 a second.
  for (int i = 0; i < 10; ++i) avi_recorder_write_video(w, jpeg.data(), int(jpeg.size()), kBaseTime + 100 * i, 1);
  avi_recorder_close(w);
  AviFile f = read_avi(dir.file("m.avi"));
  EXPECT_EQ(f.u32(32), 33333u);
  EXPECT_EQ(f.u32(64), 320u);
  EXPECT_EQ(f.u32(68), 240u);
  EXPECT_EQ(f.fourcc(112), "MJPG");
  EXPECT_EQ(f.u32(132), 30u);
  ASSERT_FALSE(f.index.empty());
  EXPECT_EQ(f.index[0].flags, 0x110u) << "no parameter-set chunk; every picture is a key frame";
  EXPECT_EQ(f.movi[0].data, jpeg);
  auto info = probe(dir.file("m.avi"));
  EXPECT_EQ(info["streams.stream.0.codec_name"], "mjpeg");
  EXPECT_EQ(info["streams.stream.0.width"], "320");

  // A start-of-frame marker that says 0 x 0, and a picture too short to scan.
  std::vector<uint8_t> zero_size(64, 0x11);
  zero_size[0] = 0xFF;
  zero_size[10] = 0xFF;
  zero_size[11] = 0xC0;
  for (int i = 15; i < 19; ++i) zero_size[size_t(i)] = 0;
  // The whole 64-byte buffer and just its first 8 bytes. Both cases fall back to 640x480 at 1/30
  // s.
  for (size_t length : {zero_size.size(), size_t(8)}) {
    AviRecorder* z = avi_recorder_open(dir.file("z.avi").c_str(), zero_size.data(), int(length));
    ASSERT_NE(z, nullptr);
    avi_recorder_close(z);
    AviFile zf = read_avi(dir.file("z.avi"));
    EXPECT_EQ(zf.u32(64), 640u) << length;
    EXPECT_EQ(zf.u32(68), 480u) << length;
    EXPECT_EQ(zf.u32(32), 33333u) << length;
  }
}

TEST(AviWriter, RefusesWhatCannotBecomeAFile) {
  TempDir dir;
  std::vector<uint8_t> sets = parameter_sets();
  // The target folder does not exist.
  EXPECT_EQ(open_h264(dir.file("missing/a.avi")), nullptr) << "the folder does not exist";
  EXPECT_EQ(avi_recorder_open(dir.file("b.avi").c_str(), sets.data(), 0), nullptr);
  EXPECT_EQ(avi_recorder_open(dir.file("b.avi").c_str(), nullptr, 0), nullptr);
  // The first 28 bytes are the sequence parameter set with its start code, which leaves only the
  // picture parameter set.
  std::vector<uint8_t> pps_only(sets.begin() + 28, sets.end());
  EXPECT_EQ(open_h264(dir.file("b.avi"), pps_only), nullptr) << "no sequence parameter set";
  std::vector<uint8_t> too_long = sets;
  // 1025 bytes is refused, while 1024 is accepted below, so 1024 is the largest accepted size.
  too_long.resize(1025, 0x11);
  EXPECT_EQ(open_h264(dir.file("b.avi"), too_long), nullptr);
  // A negative size means no file exists. The refused opens leave nothing behind.
  EXPECT_FALSE(platform::file_size(dir.file("b.avi")) >= 0) << "nothing is created for refused data";
  too_long.resize(1024);
  AviRecorder* w = open_h264(dir.file("c.avi"), too_long);
  EXPECT_NE(w, nullptr) << "1024 bytes still fit";
  avi_recorder_close(w);
  // Closing a null recorder returns 0.
  EXPECT_EQ(avi_recorder_close(nullptr), 0);
}

// Parameter sets without timing (or with a tick no camera produces) fall
// back to 1/30 instead of dividing by zero or writing millions of empty
// chunks.
TEST(AviWriter, StreamsWithoutUsableTimingGetTheDefaultRate) {
  TempDir dir;
  struct Case {
    std::vector<uint8_t> sets;
    const char* what;
  } cases[] = {
      {baseline_sps(40, 30, false, 0, 0), "no VUI"},
      {baseline_sps(40, 30, true, 0, 0), "VUI without timing"},
      {baseline_sps(40, 30, true, 0, 30), "num_units_in_tick 0"},
      {baseline_sps(40, 30, true, 1, 0), "time_scale 0"},
      {baseline_sps(40, 30, true, 1, 2000000), "a million frames a second"},
      {baseline_sps(40, 30, true, 0xFFFFFFFF, 0xFFFFFFFF), "ticks beyond 31 bits"},
  };
  for (const Case& c : cases) {
    // Every case is 40x30. Frames at 0 and 1000 ms land on ticks 0→1 and 30 at the default 1/30 s,
    // giving 31 chunks with the parameter sets.
    AviRecorder* w = avi_recorder_open(dir.file("t.avi").c_str(), c.sets.data(), int(c.sets.size()));
    ASSERT_NE(w, nullptr) << c.what;
    std::vector<uint8_t> frame = slice(0x41, 40);
    avi_recorder_write_video(w, frame.data(), int(frame.size()), kBaseTime, 1);
    avi_recorder_write_video(w, frame.data(), int(frame.size()), kBaseTime + 1000, 1);
    avi_recorder_close(w);
    AviFile f = read_avi(dir.file("t.avi"));
    // Here both timing values are 2^32-1. The rate is kept as 2 ticks a second, so 1000 ms is tick
    // 2. That gives 3 chunks: the sets, the first frame moved to place 1, and tick 2.
    if (c.sets == cases[5].sets) {
      EXPECT_EQ(f.u32(128), 1u) << "2^32-1 / 2(2^32-1) reduces to 1/2";
      EXPECT_EQ(f.u32(132), 2u);
      EXPECT_EQ(f.video().size(), 3u);
      continue;
    }
    EXPECT_EQ(f.u32(32), 33333u) << c.what;
    EXPECT_EQ(f.u32(128), 1u) << c.what;
    EXPECT_EQ(f.u32(132), 30u) << c.what;
    EXPECT_EQ(f.video().size(), 31u) << c.what << ": the second frame is tick 30";
  }
}

// Blocks that leave more than 32 KiB of the buffer are copied; those that
// would leave 32 KiB or less go out at once. Whatever the path, the bytes
// reach the file in order.
// A full disk in the middle of an export: the failing write, every write
// after it and the close report it; nothing claims the file is whole.
TEST(AviWriter, AWriteFailureIsKeptAndReturnedByTheCloseAndTheWrites) {
  TempDir dir;
  AviRecorder* ok = open_h264(dir.file("ok.avi"));
  ASSERT_NE(ok, nullptr);
  std::vector<uint8_t> frame = slice(0x65, 40000);
  // The same 40000-byte frame writes and closes without error when the file size is not limited.
  EXPECT_EQ(avi_recorder_write_video(ok, frame.data(), int(frame.size()), kBaseTime, 1), 0);
  EXPECT_EQ(avi_recorder_close(ok), 0);

  AviRecorder* w = open_h264(dir.file("full.avi"));
  ASSERT_NE(w, nullptr);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 3 * 1024 * 1024;  // past the 1 MiB buffer, short of the frames
  // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write fail instead of killing the
  // test process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The writer reports the error on stdout, which is captured to count the log lines.
  testing::internal::CaptureStdout();
  int first_failure = 0, failed_writes = 0;
  // 200 frames of 40000 bytes plus audio is far beyond the 3 MiB limit.
  for (int i = 0; i < 200; ++i) {
    int video = avi_recorder_write_video(w, frame.data(), int(frame.size()), kBaseTime + i * 66, 1);
    int audio = avi_recorder_write_audio(w, frame.data(), 1600, kBaseTime + i * 66, 1);
    for (int result : {video, audio}) {
      if (result == 0) continue;
      EXPECT_LT(result, 0);
      if (first_failure == 0) first_failure = result;
      EXPECT_EQ(result, first_failure) << "the first failure is kept";
      ++failed_writes;
    }
  }
  int closed = avi_recorder_close(w);
  std::string log = testing::internal::GetCapturedStdout();
  // The limit and the signal handler are restored before the checks, so a failed check cannot
  // leave them set for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(first_failure, AviOutput::kIoError);
  // More than 100 of the 400 write results fail, since every write after the first failure reports
  // it.
  EXPECT_GT(failed_writes, 100);
  EXPECT_EQ(closed, AviOutput::kIoError);
  size_t line = log.find(" write_packet error");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(log.find(" write_packet error", line + 1), std::string::npos) << "logged once";
}

TEST(AviOutput, BufferBoundaries) {
  TempDir dir;
  struct Case {
    int remaining;  // space left after the block
    bool on_disk;   // the block has reached the file
  } cases[] = {{0x8001, false}, {0x8000, true}, {0x7FFF, true}, {1, true}, {0, true}, {-1, true}};
  for (const Case& c : cases) {
    // A separate file for each case, named after its remaining space.
    std::string path = dir.file(std::string("o").append(std::to_string(c.remaining)));
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
      AviOutput out(file);
      // The block is sized so that head plus block leave exactly `remaining` bytes of the buffer.
      // For 0x8000 that is kBufferSize − 1000 − 32768; for −1 it overflows the buffer by one byte.
      std::vector<uint8_t> head(1000), block(size_t(AviOutput::kBufferSize - 1000 - c.remaining));
      for (size_t i = 0; i < head.size(); ++i) head[i] = uint8_t(i);
      for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 13 + 5);
      out.put_block(head.data(), int(head.size()));
      out.put_block(block.data(), int(block.size()));
      int64_t expected = int64_t(head.size() + block.size());
      // Only the 0x8001 case stays in memory. In every other case the buffered head and the block
      // are on disk, head first.
      EXPECT_EQ(platform::file_size(path), c.on_disk ? expected : 0) << c.remaining;
      // tell counts bytes still in the buffer the same as bytes already written.
      EXPECT_EQ(out.tell(), expected) << c.remaining;
      // One more byte and a flush check that the whole stream arrives in order, whichever path the
      // block took.
      out.put_byte(0xAB);
      EXPECT_EQ(out.flush_buffer(), 0);
      EXPECT_EQ(out.error(), 0);
      std::vector<uint8_t> written = read_file(path);
      std::vector<uint8_t> all(head.size() + block.size() + 1);
      std::copy(head.begin(), head.end(), all.begin());
      std::copy(block.begin(), block.end(), all.begin() + std::ptrdiff_t(head.size()));
      all.back() = 0xAB;
      EXPECT_EQ(written, all) << c.remaining;
    }
    // The inner scope ends out's life before the FILE is closed here.
    fclose(file);
  }
}

TEST(AviOutput, SeeksPatchAndReportErrors) {
  TempDir dir;
  std::string path = dir.file("s");
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    AviOutput out(file);
    // 10 bytes: the code, a 32-bit placeholder and a 16-bit value.
    out.put_fourcc("RIFF");
    out.put_le32(0);
    out.put_le16(0x0102);
    // Going back to offset 4 overwrites the placeholder. A relative seek of 2 then skips the
    // 16-bit value to position 10.
    EXPECT_EQ(out.seek(4, SEEK_SET), 0);
    out.put_le32(0xA1B2C3D4);
    EXPECT_EQ(out.seek(2, SEEK_CUR), 0);
    EXPECT_EQ(out.tell(), 10);
    out.put_byte(0x77);
    EXPECT_EQ(out.seek(0, SEEK_END), AviOutput::kNoFile) << "only from the start or the current position";
    EXPECT_EQ(out.flush_buffer(), 0);
  }
  fclose(file);
  // The expected file is "RIFF", the patched value little-endian, 0x0102 little-endian, then 0x77.
  EXPECT_EQ(read_file(path), from_hex("52494646 d4c3b2a1 0201 77"));

  // Without a FILE, every put is dropped. The error is kNoFile and tell returns -1.
  AviOutput none(nullptr);
  for (int i = 0; i < 3; ++i) none.put_block(std::vector<uint8_t>(0x90000).data(), 0x90000);
  EXPECT_EQ(none.error(), AviOutput::kNoFile);
  EXPECT_EQ(none.tell(), -1);
  EXPECT_EQ(none.flush_buffer(), AviOutput::kNoFile);

  // Every write to /dev/full fails, so a 1 MiB block must report kIoError. The check is skipped
  // where the device cannot be opened.
  FILE* full = fopen("/dev/full", "wb");
  if (full) {
    AviOutput out(full);
    std::vector<uint8_t> block(0x100000);
    out.put_block(block.data(), int(block.size()));
    EXPECT_EQ(out.error(), AviOutput::kIoError);
    fclose(full);
  }
}

// A real recording's worth of frames: x264 baseline video and A-law sound
// expanded to PCM, read back by ffprobe and ffmpeg, then turned into MP4 by
// the converter command line the export uses.
TEST(AviWriter, RealStreamPlaysAndConvertsToMp4) {
  TempDir dir;
  X264Settings settings;  // 640x480 at 15 fps, as the main stream's defaults
  // 30 frames from libx264 with the main stream's defaults.
  std::vector<std::vector<uint8_t>> frames = encode_with_libx264(settings, 30);
  ASSERT_EQ(frames.size(), 30u);
  // Frame n is at n × 1000 / 15 ms in whole milliseconds, so frame 29 is at 1933 ms.
  auto time_of = [](size_t frame) { return kBaseTime + uint32_t(frame * 1000 / 15); };
  // The first frame holds the parameter sets before its IDR slice. Splitting at idr gives the
  // recorder the sets as header data and the frame from the IDR slice on.
  size_t idr = idr_offset(frames[0]);
  ASSERT_GT(idr, 0u);

  // Two seconds of a 440 Hz tone, stored as A-law in 50 ms blocks.
  std::vector<int16_t> tone(16000);
  // 16000 samples are 2 s at 8000 Hz, with a peak of 8000.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
  std::vector<std::vector<uint8_t>> alaw_blocks;
  // 40 blocks of 400 samples (50 ms each). Each block encodes to 400 A-law bytes.
  for (size_t at = 0; at < tone.size(); at += 400) {
    std::vector<uint8_t> block(400);
    int capacity = 400;
    ASSERT_EQ(g711_alaw_encode_buffer(block.data(), &capacity, tone.data() + at, 800), 400);
    alaw_blocks.push_back(block);
  }

  std::string target = dir.file("export");
  std::string avi = target + ".avi";
  AviRecorder* w = avi_recorder_open(avi.c_str(), frames[0].data(), int(idr));
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> pcm_written;
  size_t next_audio = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint8_t* data = frames[i].data() + (i == 0 ? idr : 0);
    int length = int(frames[i].size() - (i == 0 ? idr : 0));
    avi_recorder_write_video(w, data, length, time_of(i), 1);
    // Audio block n is stamped 50n ms. Blocks up to one frame interval (66 ms) past the current
    // picture are written, so the two streams interleave. The last block, at 1950 ms, falls within
    // 1933 + 66.
    while (next_audio < alaw_blocks.size() && kBaseTime + 50 * next_audio <= time_of(i) + 66) {
      std::vector<uint8_t> pcm(800);
      int room = int(pcm.size());
      // 400 A-law bytes decode to 800 bytes of 16-bit PCM. Those bytes are collected to compare
      // with what ffmpeg extracts.
      ASSERT_EQ(g711_alaw_decode_buffer(pcm.data(), &room, alaw_blocks[next_audio].data(), 400), 800);
      avi_recorder_write_audio(w, pcm.data(), 800, kBaseTime + uint32_t(50 * next_audio), 1);
      pcm_written.insert(pcm_written.end(), pcm.begin(), pcm.end());
      ++next_audio;
    }
  }
  avi_recorder_close(w);

  auto info = probe(avi);
  EXPECT_EQ(info["format.format_name"], "avi");
  EXPECT_EQ(info["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(info["streams.stream.0.width"], "640");
  EXPECT_EQ(info["streams.stream.0.height"], "480");
  // x264's timing (1/30 per field) gives ticks of 1/60 s; the pictures fall
  // on every fourth tick, which is 15 frames a second.
  EXPECT_EQ(info["streams.stream.0.time_base"], "1/60");
  EXPECT_EQ(info["streams.stream.0.r_frame_rate"], "15/1");
  // The last frame at 1933 ms is tick 116: 117 chunks of 1/60 s, of which 31
  // carry data (the parameter sets and 30 pictures).
  EXPECT_EQ(info["streams.stream.0.nb_frames"], "117");
  EXPECT_EQ(info["streams.stream.0.nb_read_packets"], "31");
  EXPECT_NEAR(number(info, "streams.stream.0.duration"), 117.0 / 60, 0.001);
  EXPECT_EQ(info["streams.stream.1.codec_name"], "pcm_s16le");
  EXPECT_EQ(info["streams.stream.1.sample_rate"], "8000");
  EXPECT_EQ(info["streams.stream.1.channels"], "1");
  EXPECT_EQ(info["streams.stream.1.bits_per_sample"], "16");
  // 40 blocks × 400 samples.
  EXPECT_EQ(info["streams.stream.1.nb_frames"], "16000") << "two seconds of samples";

  // The sound comes back sample for sample, and every picture decodes.
  std::string log;
  ASSERT_EQ(platform::run_program("ffmpeg", {"-v", "error", "-i", avi, "-map", "0:a", "-f", "s16le", "-y",
                                             dir.file("sound.raw")},
                                  60000, &log),
            0)
      << log;
  // The extracted sound must match the written PCM byte for byte.
  EXPECT_EQ(read_file(dir.file("sound.raw")), pcm_written);
  log.clear();
  ASSERT_EQ(platform::run_program("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                              "-show_entries", "stream=nb_read_frames", "-of", "flat", avi},
                                  60000, &log),
            0)
      << log;
  // All 30 pictures decode, not just the 31 packets counted earlier.
  EXPECT_NE(log.find("nb_read_frames=\"30\""), std::string::npos) << log;

  log.clear();
  // The video is copied as is and the audio is re-encoded at 48 kHz. The timeout is 120 s.
  int rc = platform::run_program("ffmpeg", {"-y", "-i", avi, "-vcodec", "copy", "-strict", "-2", "-ar", "48000",
                                            "-ab", "384k", target + ".mp4"},
                                 120000, &log);
  ASSERT_EQ(rc, 0) << log;
  auto mp4 = probe(target + ".mp4");
  EXPECT_EQ(mp4["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(mp4["streams.stream.0.width"], "640");
  EXPECT_EQ(mp4["streams.stream.0.height"], "480");
  EXPECT_EQ(mp4["streams.stream.1.codec_name"], "aac");
  EXPECT_EQ(mp4["streams.stream.1.sample_rate"], "48000");
  EXPECT_EQ(mp4["streams.stream.1.channels"], "1");
  // Within 0.1 s of the two seconds recorded.
  EXPECT_NEAR(number(mp4, "format.duration"), 2.0, 0.1);
}

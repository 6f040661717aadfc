/*
 * Writes an AVI file of one video and one PCM audio stream. The open describes the video from its
 * first data, builds the whole header in memory with zero size fields and writes it at the start
 * of the file. Each frame then becomes a chunk in the movi list, with an index entry kept in
 * memory. The close appends idx1, merging both streams' entries by offset, then seeks back to
 * patch the movi, RIFF, frame-count and stream-length fields whose positions AviRecorder recorded.
 * After the first failure nothing more is written.
 */
#include "export/avi_writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include "capture/h264_sps.h"
#include "export/avi_output.h"
#include "platform/base/avrecord_log.h"

namespace {

enum StreamKind : int { kVideo = 1, kAudio = 2 };
enum StreamIndex : int { kVideoStream = 0, kAudioStream = 1 };
// These ids are the keys of the tag tables below: 6 finds MJPG, 13 finds H264 and 8 finds audio
// tag 0x0001.
enum CodecId : int { kCodecMjpeg = 6, kCodecPcm16 = 8, kCodecH264 = 13 };

// Packet flags as the muxer sees them, and the idx1 flags they become.
constexpr int kPacketKey = 0x01;
// Video frames and the parameter-set chunk carry kPacketVideo, so their idx1 entries get
// kIndexNoTime; only kPacketKey sets the key-frame flag, and empty filler chunks carry no flags.
constexpr int kPacketVideo = 0x10;
constexpr uint32_t kIndexKeyFrame = 0x10;   // AVIIF_KEYFRAME
constexpr uint32_t kIndexNoTime = 0x100;    // AVIIF_NO_TIME

constexpr uint32_t kAvihFlags = 0x910;  // has index, interleaved, trust chunk type
constexpr uint32_t kSuggestedBuffer = 0x100000;
constexpr uint32_t kAudioSuggestedBuffer = 0x3000;
// Parameter-set data longer than this is refused by describe_h264.
constexpr int kParameterSetCapacity = 1024;
constexpr size_t kIndexClusterEntries = 16384;
// relative_time turns a distance from the origin greater than this into 0.
constexpr uint32_t kMaxRelativeTimeMs = 100000000;  // about 27.8 hours
// A time base finer than this cannot come from a real camera stream, and
// with millisecond stamps it would only fill the file with empty chunks.
constexpr int64_t kMaxTicksPerSecond = 1000;
constexpr AVRational kDefaultTimeBase = {1, 30};
constexpr AVRational kMillisecond = {1, 1000};

// Packs the first character into the low byte, so le32 stores the four characters in their written
// order.
constexpr uint32_t fourcc(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

struct CodecTag {
  int codec_id;
  uint32_t tag;
};

// Looked up from the top; the first row with the id wins.
constexpr CodecTag kVideoTags[] = {
    {2, fourcc("U263")}, {12, fourcc("I263")}, {6, fourcc("MJPG")}, {7, fourcc("DIVX")}, {7, fourcc("divx")},
    {7, 4},              {10, fourcc("DIV3")}, {10, fourcc("MP43")}, {13, fourcc("H264")},
};
constexpr CodecTag kAudioTags[] = {
    {4, 0x55}, {4, 0x50}, {5, 0x2000}, {8, 0x0001}, {14, 0x0011},
};

template <size_t N>
uint32_t codec_tag(const CodecTag (&table)[N], int codec_id) {
  for (const CodecTag& row : table)
    if (row.codec_id == codec_id) return row.tag;
  // 0 when no row has the id.
  return 0;
}

struct IndexEntry {
  uint32_t flags;
  uint32_t offset;  // from the "movi" list type
  uint32_t size;
};

// The frame index, held in memory until the trailer: clusters of 16384
// entries, so a long export never moves what it has already indexed.
class FrameIndex {
 public:
  // A cluster is allocated only when count_ fills every existing one, at 0, 16384 and so on. If
  // new or the vector's growth fails, the result is false and count_ is unchanged.
  bool append(const IndexEntry& entry) {
    if (count_ == clusters_.size() * kIndexClusterEntries) {
      std::unique_ptr<IndexEntry[]> cluster(new (std::nothrow) IndexEntry[kIndexClusterEntries]);
      if (!cluster) return false;
      try {
        clusters_.push_back(std::move(cluster));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    // Entry 16385 lands in cluster 1, slot 1.
    clusters_[count_ / kIndexClusterEntries][count_ % kIndexClusterEntries] = entry;
    ++count_;
    return true;
  }
  size_t size() const { return count_; }
  const IndexEntry& operator[](size_t i) const {
    return clusters_[i / kIndexClusterEntries][i % kIndexClusterEntries];
  }

 private:
  std::vector<std::unique_ptr<IndexEntry[]>> clusters_;
  size_t count_ = 0;
};

struct AviStream {
  int kind = 0;
  int codec_id = 0;
  uint32_t tag = 0;
  int bit_rate = 0;
  uint32_t width = 0, height = 0;
  int sample_rate = 0, channels = 0;
  AVRational time_base = {0, 1};
  int block_align = 0;
  std::vector<uint8_t> parameter_sets;

  // Chunks stored, fillers included; for video this becomes the strh length and the avih frame
  // count.
  int64_t packet_count = 0;
  // Divided by block_align at close, this gives the audio strh length.
  int64_t audio_bytes = 0;
  FrameIndex index;
  // Header offset of the strh length field; it equals the file offset because the header is the
  // first thing written.
  int64_t strh_length_position = 0;
};

// A Packet left at its defaults is an empty filler chunk: no data, size 0, no pts.
struct Packet {
  bool has_pts = false;
  int64_t pts = 0;
  const uint8_t* data = nullptr;
  int size = 0;
  int stream = 0;
  int flags = 0;
};

// The header is assembled in memory so that each LIST and chunk size can be
// filled in as it ends; the file offsets recorded here are the header's.
class HeaderBuilder {
 public:
  void le16(uint16_t v) { bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void le32(uint32_t v) {
    bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void tag(uint32_t code) { le32(code); }
  size_t position() const { return bytes_.size(); }

  // Return the offset of the size field, which end() fills.
  size_t begin_chunk(const char (&id)[5]) {
    tag(fourcc(id));
    size_t size_field = position();
    le32(0);
    return size_field;
  }
  size_t begin_list(const char (&list)[5], const char (&type)[5]) {
    size_t size_field = begin_chunk(list);
    tag(fourcc(type));
    return size_field;
  }
  void end(size_t size_field) {
    // The size counts the bytes after the size field: a chunk holding one le32 ends at size_field
    // + 8, giving 4. An odd size gets a pad byte that the size does not include.
    uint32_t size = uint32_t(position() - size_field - 4);
    for (int i = 0; i < 4; ++i) bytes_[size_field + size_t(i)] = uint8_t(size >> (8 * i));
    if (size & 1) bytes_.push_back(0);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

struct AviRecorder {
  // The FILE is kept beside out so that close can fclose it; AviOutput does not own it.
  explicit AviRecorder(FILE* f) : file(f), out(f) {}

  FILE* file;
  AviOutput out;
  AviStream streams[2];
  // These fields hold header offsets of size fields that write_trailer patches; header offsets are
  // file offsets.
  int64_t riff_size_position = 0;
  int64_t movi_size_position = 0;
  int64_t movi_position = 0;  // the "movi" list type, from which idx1 offsets count
  int64_t total_frames_position = 0;
  bool time_origin_set = false;
  uint32_t time_origin = 0;
  // The first failure: the file is incomplete from there on, so nothing
  // more is written and every later call, the close included, returns it.
  int failure = 0;
};

namespace {

// ------------------------------------------------------------ stream setup

// Motion JPEG: the size from the first start-of-frame marker. Pictures too
// short to hold one, or sizes outside 1..1499, give 640 x 480.
void jpeg_frame_size(const uint8_t* data, int length, uint32_t* width, uint32_t* height) {
  int marker = 0;
  // The loop stops 20 bytes short of the end so that marker + 8 stays inside. With no FF C0 pair,
  // marker stays 0 and bytes 5 to 8 are read instead.
  for (int i = 0; i < length - 20; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {
      marker = i;
      break;
    }
  }
  uint32_t h = 0, w = 0;
  if (length >= 20) {
    // Height comes before width, each as two big-endian bytes.
    h = uint32_t(data[marker + 5]) << 8 | data[marker + 6];
    w = uint32_t(data[marker + 7]) << 8 | data[marker + 8];
  }
  *height = (h >= 1 && h <= 1499) ? h : 480;
  *width = (w >= 1 && w <= 1499) ? w : 640;
}

// The time base is num_units_in_tick / time_scale with the denominator
// doubled; a stream without usable timing gets the default.
AVRational h264_time_base(const H264Sps& sps) {
  int64_t units = uint32_t(sps.vui.num_units_in_tick);
  int64_t scale = uint32_t(sps.vui.time_scale);
  AVRational tb = kDefaultTimeBase;
  if (units != 0 && scale != 0) {
    // For example, num_units_in_tick 1 and time_scale 50 reduce to 1/50, and doubling the
    // denominator gives 1/100.
    av_reduce(&tb.num, &tb.den, units, scale, 1 << 30);
    av_reduce(&tb.num, &tb.den, tb.num, 2 * int64_t(tb.den), INT_MAX);
  }
  // 1/100 passes because 100 <= 1000 * 1. With 1 and 60000 the result is 1/120000, which exceeds
  // 1000 ticks per second and falls back to 1/30.
  if (units == 0 || scale == 0 || int64_t(tb.den) > kMaxTicksPerSecond * tb.num) {
    avrecord_log_info("h264 stream has no usable timing, time_base={%d,%d}\n", kDefaultTimeBase.num,
                      kDefaultTimeBase.den);
    tb = kDefaultTimeBase;
  }
  return tb;
}

bool describe_h264(AviStream* video, const uint8_t* data, int length) {
  if (length <= 0) {
    avrecord_log("H264 stream need pps sps data\n");
    return false;
  }
  if (length > kParameterSetCapacity) {
    avrecord_log("pps sps data of %d bytes is too long\n", length);
    return false;
  }
  auto sps = std::make_unique<H264Sps>();  // zeroed: absent elements read as 0
  if (h264_parse_sps(sps.get(), data, length) != 0) {
    avrecord_log("parse pps sps error\n");
    return false;
  }
  video->codec_id = kCodecH264;
  video->parameter_sets.assign(data, data + length);
  // The size is in whole 16-pixel macroblocks with no cropping applied: pic_width_in_mbs_minus1 of
  // 79 gives 1280.
  video->width = (uint32_t(sps->pic_width_in_mbs_minus1) + 1) * 16;
  video->height = (uint32_t(sps->pic_height_in_map_units_minus1) + 1) * 16;
  avrecord_log_info(
      "h264 stream parameter: width=%d  height=%d  sps.vui.num_units_in_tick/sps.vui.time_scale={%d,%d}\n",
      int(video->width), int(video->height), sps->vui.num_units_in_tick, sps->vui.time_scale);
  video->time_base = h264_time_base(*sps);
  avrecord_log_info("h264 stream parameter: width=%d  height=%d  time_base={%d,%d}\n", int(video->width),
                    int(video->height), video->time_base.num, video->time_base.den);
  return true;
}

bool describe_video(AviStream* video, const uint8_t* data, int length) {
  video->kind = kVideo;
  video->bit_rate = 0;
  // Any first byte other than 0 is taken as JPEG, since H.264 data behind a start code begins with
  // 0.
  bool is_jpeg = data && length > 0 && data[0] != 0;
  if (is_jpeg) {
    video->codec_id = kCodecMjpeg;
    jpeg_frame_size(data, length, &video->width, &video->height);
    video->time_base = kDefaultTimeBase;
  } else if (!describe_h264(video, data, length)) {
    return false;
  }
  // tag stays 0 if no table row has the codec id.
  video->tag = codec_tag(kVideoTags, video->codec_id);
  return true;
}

void describe_audio(AviStream* audio) {
  audio->kind = kAudio;
  audio->codec_id = kCodecPcm16;
  audio->tag = codec_tag(kAudioTags, audio->codec_id);
  // Two bytes per sample; 128000 bits per second is 8000 samples * 2 bytes * 8.
  audio->block_align = 2;
  audio->bit_rate = 128000;
  audio->channels = 1;
  audio->sample_rate = 8000;
}

// ------------------------------------------------------------ header

// dwScale / dwRate of a stream header, reduced by their common divisor.
void stream_rate(const AviStream& st, int64_t* scale, int64_t* rate) {
  if (st.kind == kVideo) {
    *scale = st.time_base.num;
    *rate = st.time_base.den;
  } else {
    *scale = st.block_align ? st.block_align * 8 : 8;
    *rate = st.bit_rate ? st.bit_rate : 8 * st.sample_rate;
  }
  // Audio gives scale 16 and rate 128000; dividing by gcd 16 gives 1 / 8000, one block per sample.
  // Video's 1/30 is unchanged.
  int64_t gcd = av_gcd(*scale, *rate);
  if (gcd > 1) {
    *scale /= gcd;
    *rate /= gcd;
  }
}

void build_main_header(HeaderBuilder& h, AviRecorder* w) {
  const AviStream& video = w->streams[kVideoStream];
  size_t avih = h.begin_chunk("avih");
  // Microseconds per frame: a 1/30 time base gives 33333.
  h.le32(uint32_t(int64_t(1000000) * video.time_base.num / video.time_base.den));
  // bit_rate is 0 for video, so this is 16000 bytes per second from the audio.
  h.le32(uint32_t((w->streams[0].bit_rate + w->streams[1].bit_rate) / 8));
  h.le32(0);  // padding granularity
  h.le32(kAvihFlags);
  w->total_frames_position = int64_t(h.position());
  h.le32(0);  // total frames, at close
  h.le32(0);  // initial frames
  h.le32(2);  // streams
  h.le32(kSuggestedBuffer);
  h.le32(video.width);
  h.le32(video.height);
  for (int i = 0; i < 4; ++i) h.le32(0);
  h.end(avih);
}

void build_stream_header(HeaderBuilder& h, AviStream& st) {
  int64_t scale = 0, rate = 0;
  stream_rate(st, &scale, &rate);
  size_t strh = h.begin_chunk("strh");
  bool video = st.kind == kVideo;
  h.tag(video ? fourcc("vids") : fourcc("auds"));
  h.le32(video ? st.tag : 1);
  h.le32(0);  // flags
  h.le16(0);  // priority
  h.le16(0);  // language
  h.le32(0);  // initial frames
  h.le32(uint32_t(scale));
  h.le32(uint32_t(rate));
  h.le32(0);  // start
  // Recorded so write_counters can patch the length once the chunk count is known.
  st.strh_length_position = int64_t(h.position());
  h.le32(0);  // length, at close
  h.le32(video ? kSuggestedBuffer : kAudioSuggestedBuffer);
  h.le32(0xFFFFFFFF);  // quality: default
  // Sample size is 0 for video and 1 for audio.
  h.le32(video ? 0 : 1);  // sample size
  h.le16(0);
  h.le16(0);
  // Frame rectangle right and bottom, truncated to 16 bits.
  h.le16(video ? uint16_t(st.width) : 0);
  h.le16(video ? uint16_t(st.height) : 0);
  h.end(strh);
}

void build_bitmap_info(HeaderBuilder& h, const AviStream& st) {
  size_t strf = h.begin_chunk("strf");
  h.le32(40);
  h.le32(st.width);
  h.le32(st.height);
  h.le16(1);   // planes
  h.le16(24);  // bit count
  h.le32(st.tag);
  // Image size as if 24-bit: 1280 x 720 gives 2764800.
  h.le32(st.width * st.height * 3);
  for (int i = 0; i < 4; ++i) h.le32(0);
  h.end(strf);
}

void build_wave_format(HeaderBuilder& h, const AviStream& st) {
  size_t strf = h.begin_chunk("strf");
  h.le16(uint16_t(st.tag));
  h.le16(uint16_t(st.channels));
  h.le32(uint32_t(st.sample_rate));
  if (st.codec_id == kCodecPcm16) {
    // Average bytes per second: 2 * 8000 = 16000.
    h.le32(uint32_t(st.block_align * st.sample_rate));
    h.le16(uint16_t(st.block_align));
    h.le16(16);  // bits per sample
    h.le16(0);   // no extra bytes
  } else {
    avrecord_log("The audio format not support\n");
  }
  h.end(strf);
}

void build_avi_header(HeaderBuilder& h, AviRecorder* w) {
  // The RIFF id occupies bytes 0 to 3, so its size field is at offset 4.
  w->riff_size_position = int64_t(h.begin_list("RIFF", "AVI "));
  size_t hdrl = h.begin_list("LIST", "hdrl");
  build_main_header(h, w);
  for (AviStream& st : w->streams) {
    size_t strl = h.begin_list("LIST", "strl");
    build_stream_header(h, st);
    if (st.kind == kVideo)
      build_bitmap_info(h, st);
    else
      build_wave_format(h, st);
    h.end(strl);
  }
  h.end(hdrl);
  w->movi_size_position = int64_t(h.begin_list("LIST", "movi"));
  // The list type follows the size field, so idx1 offsets count from the "movi" tag.
  w->movi_position = w->movi_size_position + 4;
}

// ------------------------------------------------------------ packets

// Two decimal digits of the stream index, then the kind of data.
void chunk_id(int stream, int kind, char id[4]) {
  // Stream 0 video gives "00dc" and stream 1 audio gives "01wb".
  id[0] = char('0' + stream / 10 % 10);
  id[1] = char('0' + stream % 10);
  memcpy(id + 2, kind == kVideo ? "dc" : kind == kAudio ? "wb" : "sb", 2);
}

uint32_t index_flags(int packet_flags) {
  return ((packet_flags & kPacketKey) ? kIndexKeyFrame : 0) | ((packet_flags & kPacketVideo) ? kIndexNoTime : 0);
}

int store_packet(AviRecorder* w, const Packet& p) {
  AviStream& st = w->streams[p.stream];
  // A video chunk's position in the sequence is its time in ticks: empty
  // chunks stand in for the ticks without a frame.
  if (st.block_align == 0 && p.has_pts) {
    while (p.pts - st.packet_count > 0) {
      Packet filler;
      filler.stream = p.stream;
      int result = store_packet(w, filler);
      if (result < 0) return result;
    }
  }
  st.packet_count++;
  if (st.kind == kAudio) st.audio_bytes += p.size;
  // The offset is taken before the chunk id is written, so it points at the chunk header; tell
  // includes the bytes still buffered.
  IndexEntry entry{index_flags(p.flags), uint32_t(w->out.tell() - w->movi_position), uint32_t(p.size)};
  // When the index cannot grow, -1 is returned and the chunk is not written.
  if (!st.index.append(entry)) return -1;
  char id[4];
  chunk_id(p.stream, st.kind, id);
  w->out.put_block(id, 4);
  w->out.put_le32(uint32_t(p.size));
  w->out.put_block(p.data, p.size);
  if (p.size & 1) w->out.put_byte(0);
  // The puts return nothing, so the result is the first error out kept, 0 while there is none.
  return w->out.error();
}

bool is_h264_idr_behind_long_start_code(const uint8_t* data, int length) {
  // Only the byte after a four-byte start code is checked; a frame behind a three-byte start code
  // is not marked key.
  return length > 4 && (data[4] == 0x25 || data[4] == 0x65);
}

uint32_t relative_time(AviRecorder* w, uint32_t time_ms) {
  if (!w->time_origin_set) {
    w->time_origin = time_ms;
    w->time_origin_set = true;
  }
  // Origin 5000 and stamp 7000 give 2000; stamp 4000 wraps to 4294966296, which is above the
  // limit, so it gives 0.
  uint32_t since_origin = time_ms - w->time_origin;  // stamps before the origin wrap to huge values
  return since_origin > kMaxRelativeTimeMs ? 0 : since_origin;
}

int write_packet(AviRecorder* w, const uint8_t* data, int length, uint32_t time_ms, int kind) {
  Packet p;
  p.data = data;
  p.size = length;
  p.has_pts = true;
  if (kind == kVideo) {
    const AviStream& video = w->streams[kVideoStream];
    p.stream = kVideoStream;
    p.flags = kPacketVideo | kPacketKey;
    // H.264 frames are key only when they pass the IDR check; every motion-JPEG frame is key.
    if (video.codec_id == kCodecH264)
      p.flags = kPacketVideo | (is_h264_idr_behind_long_start_code(data, length) ? kPacketKey : 0);
    // Milliseconds become ticks: 1000 ms at 1/30 gives pts 30.
    p.pts = time_ms == 0 ? 0 : av_rescale_q(time_ms, kMillisecond, video.time_base);
  } else {
    p.stream = kAudioStream;
    p.flags = kPacketKey;
    // Audio pts is in milliseconds, but store_packet does not use it, since audio's block_align is
    // 2.
    p.pts = time_ms;
  }
  int result = store_packet(w, p);
  if (result < 0) {
    // Logged once: every later write would fail the same way.
    avrecord_log(" write_packet error\n");
    if (result == AviOutput::kIoError) avrecord_log("file IO error\n");
    // Recording the failure makes write_frame return it without writing again.
    w->failure = result;
  }
  return result;
}

// A frame or block for the file, unless an earlier write failed.
int write_frame(AviRecorder* w, const uint8_t* data, int length, uint32_t time_ms, int relative,
                int kind) {
  if (w->failure < 0) return w->failure;
  return write_packet(w, data, length, relative ? relative_time(w, time_ms) : time_ms, kind);
}


int write_header(AviRecorder* w) {
  HeaderBuilder h;
  build_avi_header(h, w);
  // The whole header goes into the buffer as one block.
  w->out.put_block(h.bytes().data(), int(h.bytes().size()));
  AviStream& video = w->streams[kVideoStream];
  if (video.codec_id == kCodecH264) {
    Packet p;
    p.data = video.parameter_sets.data();
    p.size = int(video.parameter_sets.size());
    p.stream = kVideoStream;
    p.flags = kPacketVideo | kPacketKey;
    // This chunk has no pts, so it gets no fillers, but it counts in packet_count: the first frame
    // becomes chunk 1 even at pts 0.
    return store_packet(w, p);
  }
  return w->out.error();
}

// ------------------------------------------------------------ trailer

void patch_le32(AviRecorder* w, int64_t position, uint32_t value, int64_t end) {
  // The first seek flushes the buffer, so the four bytes are buffered at position; the second seek
  // flushes them there before returning to end. Seek errors are kept by out and read by
  // write_trailer.
  w->out.seek(position, SEEK_SET);
  w->out.put_le32(value);
  w->out.seek(end, SEEK_SET);
}

void write_idx1(AviRecorder* w) {
  size_t total = 0;
  for (const AviStream& st : w->streams) {
    avrecord_log_info("avist->indexes.entry=%d\n", int(st.index.size()));
    total += st.index.size();
  }
  w->out.put_fourcc("idx1");
  // Each entry is 16 bytes: id, flags, offset and size.
  w->out.put_le32(uint32_t(16 * total));
  size_t next[2] = {0, 0};
  // Merges the two streams' entries in offset order, the order their chunks lie in movi; each
  // stream's own entries are already ascending.
  for (;;) {
    int chosen = -1;
    for (int s = 0; s < 2; ++s) {
      const FrameIndex& index = w->streams[s].index;
      if (next[s] >= index.size()) continue;
      if (chosen < 0 || index[next[s]].offset < w->streams[chosen].index[next[chosen]].offset) chosen = s;
    }
    if (chosen < 0) break;
    const AviStream& st = w->streams[chosen];
    const IndexEntry& e = st.index[next[chosen]++];
    char id[4];
    chunk_id(chosen, st.kind, id);
    w->out.put_block(id, 4);
    w->out.put_le32(e.flags);
    w->out.put_le32(e.offset);
    w->out.put_le32(e.size);
    // Every 10000 entries of a stream, the count is logged and the buffer flushed.
    if (next[chosen] % 10000 == 0) {
      avrecord_log_info("%d\n", int(next[chosen]));
      w->out.flush_buffer();
    }
  }
}

void write_counters(AviRecorder* w, int64_t end) {
  int64_t frames = 0;
  for (const AviStream& st : w->streams) {
    // The audio length is in blocks: 16000 bytes / 2 gives 8000. The video length is its chunk
    // count, fillers and parameter sets included.
    int64_t length = st.block_align ? st.audio_bytes / st.block_align : st.packet_count;
    patch_le32(w, st.strh_length_position, uint32_t(length), end);
    int64_t scale = 0, rate = 0;
    stream_rate(st, &scale, &rate);
    printf("au_byterate=%d, au_ssize=%d, au_scale=%d\n", int(rate), st.block_align, int(scale));
    // Only the video stream counts toward the avih total frames.
    if (st.kind == kVideo) frames = std::max(frames, st.packet_count);
  }
  avrecord_log_info("frames number=%d\n", int(frames));
  patch_le32(w, w->total_frames_position, uint32_t(frames), end);
}

int write_trailer(AviRecorder* w) {
  int64_t movi_end = w->out.tell();
  // The movi size runs from the list type to the end of the last chunk.
  patch_le32(w, w->movi_size_position, uint32_t(movi_end - w->movi_position), movi_end);
  write_idx1(w);
  int64_t end = w->out.tell();
  write_counters(w, end);
  // The RIFF size leaves out the 8 bytes of the RIFF id and size field.
  patch_le32(w, w->riff_size_position, uint32_t(end - 8), end);
  w->out.flush_buffer();
  return w->out.error();
}

}  // namespace

namespace {

// The video stream of `first_frame`; false when it describes none (or
// memory ran out).
bool described_video(AviStream* video, const uint8_t* first_frame, int length) {
  try {
    // bad_alloc can come from the parameter-set copy or from make_unique.
    return describe_video(video, first_frame, length);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A writer on `file`, which it takes (closed again when it fails), with
// its headers written.
AviRecorder* start_writer(FILE* file, AviStream&& video) {
  try {
    AviStream audio;
    describe_audio(&audio);
    auto writer = std::unique_ptr<AviRecorder>(new AviRecorder(file));
    writer->streams[kVideoStream] = std::move(video);
    writer->streams[kAudioStream] = std::move(audio);
    int header = write_header(writer.get());
    // A failed header write is kept as the failure instead of closing: every later write returns
    // it and close skips the trailer.
    writer->failure = header < 0 ? header : 0;
    if (header < 0) avrecord_log("file IO error\n");
    return writer.release();
  } catch (const std::bad_alloc&) {
    // On bad_alloc the file is closed here, since no writer owns it.
    fclose(file);
    return nullptr;
  }
}

}  // namespace

AviRecorder* avi_recorder_open(const char* path, const uint8_t* first_frame, int length) {
  AviStream video;
  // A null path or undescribable first data returns before any file is created.
  if (!path || !described_video(&video, first_frame, length)) return nullptr;
  FILE* file = fopen(path, "wb");
  if (!file) {
    avrecord_log("can't create %s\n", path);
    return nullptr;
  }
  return start_writer(file, std::move(video));
}

AviRecorder* avi_recorder_open_stream(FILE* file, const uint8_t* first_frame, int length) {
  if (!file) return nullptr;
  AviStream video;
  if (!described_video(&video, first_frame, length)) {
    fclose(file);
    return nullptr;
  }
  return start_writer(file, std::move(video));
}

int avi_recorder_write_video(AviRecorder* writer, const uint8_t* data, int length, uint32_t time_ms,
                             int relative) {
  // Null or empty input is ignored and reported as 0, not as an error.
  if (!writer || !data || length <= 0) return 0;
  int result = write_frame(writer, data, length, time_ms, relative, kVideo);
  return result < 0 ? result : 0;
}

int avi_recorder_write_audio(AviRecorder* writer, const uint8_t* pcm, int length, uint32_t time_ms,
                             int relative) {
  if (!writer || !pcm || length <= 0) return 0;
  int result = write_frame(writer, pcm, length, time_ms, relative, kAudio);
  return result < 0 ? result : 0;
}

int avi_recorder_close(AviRecorder* writer) {
  if (!writer) return 0;
  int result = writer->failure;
  if (writer->file) {
    // After a failed write the chunks on disk no longer match the index:
    // no trailer would make the file whole.
    if (result == 0 && write_trailer(writer) < 0) {
      avrecord_log("av_write_trailer file io error\n");
      result = writer->out.error();
    }
    // The file is closed even after a failure; a close error is reported only when nothing failed
    // before it.
    if (fclose(writer->file) != 0 && result == 0) {
      avrecord_log("av_write_trailer file io error\n");
      result = AviOutput::kIoError;
    }
  }
  delete writer;
  return result;
}

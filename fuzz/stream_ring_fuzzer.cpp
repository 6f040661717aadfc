// One writer and five readers driven by the input against a model of what
// each reader must get: whole frames in order, a lapped reader moving on to
// the newest key frame still held (else the newest frame), frames longer
// than the ring dropped, frames longer than the reader's room skipped.
//
// Input bytes are operations: 0 write (next two bytes: length), 1 read
// (next byte: reader and room), 2 reset a reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libpinewell/stream_ring.h"

using namespace pinewell;

namespace {

constexpr int kSlotSize = 16;
constexpr int kSlots = 12;
constexpr int kReaders = 5;

struct ModelFrame {
  uint64_t start;
  int slots;
  int length;
  uint32_t sequence;
};

uint8_t content(uint32_t sequence, int i) { return uint8_t(sequence * 7 + uint32_t(i) * 13); }

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ring = StreamRing::create(kSlotSize, kSlots);
  std::vector<ModelFrame> frames;
  uint64_t written = 0;
  uint64_t cursor[kReaders] = {};
  uint32_t sequence = 0;
  std::vector<uint8_t> bytes, buffer(kSlotSize * kSlots + 64);

  // Where a lapped reader goes on: the newest key frame the ring still
  // holds, else the newest frame.
  auto resume_at = [&]() {
    const uint64_t held = written - uint64_t(kSlots);
    for (auto f = frames.rbegin(); f != frames.rend() && f->start >= held; ++f)
      if (int(f->sequence % 4) == kKeyFrameType) return f->start;
    return frames.back().start;
  };

  auto frame_at = [&](uint64_t position) -> const ModelFrame* {
    for (const ModelFrame& f : frames)
      if (f.start == position) return &f;
    return nullptr;
  };

  for (size_t at = 0; at < size;) {
    int op = data[at++] % 3;
    if (op == 0 && at + 2 <= size) {
      int length = (data[at] | data[at + 1] << 8) % (kSlotSize * (kSlots + 3));
      at += 2;
      bytes.resize(size_t(length));
      for (int i = 0; i < length; ++i) bytes[size_t(i)] = content(sequence, i);
      int slots = ring->slots_needed(length);
      bool stored = ring->write(bytes.data(), length, sequence, int(sequence % 4));
      require(stored == (slots <= kSlots));
      if (stored) {
        frames.push_back({written, slots, length, sequence});
        written += uint64_t(slots);
      }
      ++sequence;
    } else if (op == 1 && at < size) {
      int reader = data[at] % kReaders;
      int room = (data[at] >> 3) * 8;
      ++at;
      uint32_t tick;
      int type;
      int got = ring->read(buffer.data(), room, reader, &tick, &type);
      // The model: lapped readers jump ahead (resume_at), frames too long
      // for the room are passed over.
      int expected = 0;
      const ModelFrame* expected_frame = nullptr;
      for (int attempt = 0; attempt < 4 && cursor[reader] < written; ++attempt) {
        if (written - cursor[reader] > uint64_t(kSlots)) {
          cursor[reader] = resume_at();
          continue;
        }
        const ModelFrame* f = frame_at(cursor[reader]);
        require(f != nullptr);
        cursor[reader] += uint64_t(f->slots);
        if (f->length > room) continue;
        expected = f->length;
        expected_frame = f;
        break;
      }
      require(got == expected);
      if (expected_frame && got > 0) {
        require(tick == expected_frame->sequence);
        require(type == int(expected_frame->sequence % 4));
        for (int i = 0; i < got; ++i)
          require(buffer[size_t(i)] == content(expected_frame->sequence, i));
      }
    } else if (op == 2 && at < size) {
      int reader = data[at++] % kReaders;
      ring->reset_reader(reader);
      cursor[reader] = written;
    } else {
      break;
    }
  }
  return 0;
}

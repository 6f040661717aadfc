// StreamRing: a channel's newest frames of one stream (main, sub or audio)
// in fixed slots, written by one thread and read by up to five connections
// without locks or waits.
//
// Positions are counted absolutely (64 bits, never wrapping in practice);
// slot i holds position p when p % slot_count == i. Each slot carries a
// sequence word (odd while the writer fills it, even once it holds its
// position), so a reader that the writer has lapped notices it instead of
// returning a torn frame, and moves on: to the newest key frame the ring
// still holds, so that what it gets next can be decoded, or else to the
// newest frame.
//
// A reader that would rather wait than poll watches the ring: every frame
// written from then on signals the reader's waker, whose descriptor the
// reader waits on beside its socket. The writer still never waits nor
// locks; a reader that does not watch is not signalled at all.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "libpinewell/socket_io.h"

namespace pinewell {

constexpr int kRingSlotCount = 200;
constexpr int kMainSlotSize = 16384;
constexpr int kSubSlotSize = 8192;
constexpr int kAudioSlotSize = 640;
constexpr int kRingReaderCount = 50;
// The frame type of a key video frame: a picture decodable on its own.
constexpr int kKeyFrameType = 3;
// Watching readers are kept as bits of one word.
static_assert(kRingReaderCount <= 64);

class StreamRing {
 public:
  // Null when the memory cannot be had. slot_size is a multiple of 8.
  static std::unique_ptr<StreamRing> create(int slot_size, int slot_count);

  int slot_size() const { return slot_size_; }
  int slot_count() const { return slot_count_; }
  int slots_needed(int length) const;

  // Stores one frame (length 0..0x1ffff, checked by the caller). A frame
  // that needs more slots than the ring has is dropped: returns false.
  bool write(const uint8_t* data, int length, uint32_t tick, int frame_type);

  // Copies the oldest frame that `reader` has not read yet into `buffer` and
  // returns its length with its tick and frame type; 0 when there is none.
  // A frame longer than `capacity` is skipped. Never waits.
  int read(uint8_t* buffer, int capacity, int reader, uint32_t* tick, int* frame_type);

  // Makes the reader skip everything stored so far.
  void reset_reader(int reader);
  // Whether something was written that the reader has not read yet.
  bool has_unread(int reader) const;

  // Has every frame written from now on signal the reader's waker, and
  // returns the waker's descriptor to wait on (-1 when there is none: the
  // reader then polls). The waker stays with the ring for the next holder
  // of the reader index.
  int watch(int reader);
  void unwatch(int reader);
  // Takes back the reader's signals before it reads what woke it.
  void drain_wake(int reader);
  ~StreamRing();

 private:
  struct Slot {
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint32_t> frame_length{0};  // whole frame, in its first slot
    std::atomic<uint32_t> frame_slots{0};   // in the first slot; 0 in continuations
    std::atomic<uint32_t> tick{0};
    std::atomic<int32_t> frame_type{0};
  };

  StreamRing(int slot_size, int slot_count, std::unique_ptr<uint64_t[]> data,
             std::unique_ptr<Slot[]> slots);
  uint64_t* slot_words(uint64_t position) const;
  Slot& slot_at(uint64_t position) const;
  void fill_slot(uint64_t position, const uint8_t* bytes, int count);
  // Returns the frame length, -1 when the frame at `position` was (or is
  // being) overwritten, -2 when it does not fit in `capacity` (then only
  // *slots is set).
  int copy_frame(uint64_t position, uint8_t* buffer, int capacity, uint32_t* slots,
                 uint32_t* tick, int* frame_type) const;
  bool still_holds(uint64_t position, uint32_t slots) const;
  uint64_t resume_position(uint64_t from) const;
  void wake_watchers();

  const int slot_size_;
  const int slot_count_;
  std::unique_ptr<uint64_t[]> data_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<uint64_t> written_{0};       // positions written so far
  std::atomic<uint64_t> newest_frame_{0};  // first position of the newest frame
  std::atomic<uint64_t> cursor_[kRingReaderCount] = {};
  // Readers to signal, one bit each; their wakers, made by each reader's
  // first watch and freed with the ring.
  std::atomic<uint64_t> watched_{0};
  std::atomic<Waker*> wakers_[kRingReaderCount] = {};
};

}  // namespace pinewell

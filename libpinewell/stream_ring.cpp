/*
 * Holds media frames in a ring of fixed-size slots that readers copy from without ever blocking
 * the writer, each reader with its own cursor. Every slot carries a sequence number derived from
 * its absolute position. write marks each slot filling, stores the bytes as atomic words, then
 * marks it holding, and finally publishes written_ and signals the Wakers of watched readers. read
 * copies a frame, then checks the sequences again to catch a refill during the copy. A reader that
 * was lapped, or whose frame was overwritten, jumps through resume_position to the newest key
 * frame still held.
 */
#include "libpinewell/stream_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pinewell {
namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

// Filling values are odd and holding values even. Position 5 reads 11 while being written and 12
// once held, and no other position yields these values, so a slot reused for a later position
// never passes for the earlier one.
uint64_t holding(uint64_t position) { return 2 * position + 2; }
uint64_t filling(uint64_t position) { return 2 * position + 1; }

// Slot bytes are copied as atomic words: a reader may copy a slot while the
// writer refills it, and the sequence check then throws the copy away.
void store_words(uint64_t* words, const uint8_t* bytes, int count) {
  // A partial tail is padded with zeros into a whole word: 13 bytes make one full word plus 5
  // bytes in a second word.
  int full = count / 8;
  for (int i = 0; i < full; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * i, 8);
    std::atomic_ref<uint64_t>(words[i]).store(word, relaxed);
  }
  if (int rest = count % 8; rest != 0) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + 8 * full, size_t(rest));
    std::atomic_ref<uint64_t>(words[full]).store(word, relaxed);
  }
}

void load_words(uint8_t* bytes, uint64_t* words, int count) {
  int full = count / 8;
  for (int i = 0; i < full; ++i) {
    uint64_t word = std::atomic_ref<uint64_t>(words[i]).load(relaxed);
    std::memcpy(bytes + 8 * i, &word, 8);
  }
  if (int rest = count % 8; rest != 0) {
    uint64_t word = std::atomic_ref<uint64_t>(words[full]).load(relaxed);
    std::memcpy(bytes + 8 * full, &word, size_t(rest));
  }
}

constexpr int kOverwritten = -1;
constexpr int kTooLong = -2;

}  // namespace

std::unique_ptr<StreamRing> StreamRing::create(int slot_size, int slot_count) {
  // The slot size must be a multiple of 8, so each slot is made of whole words.
  if (slot_size <= 0 || slot_size % 8 != 0 || slot_count <= 0) return nullptr;
  size_t words = size_t(slot_size) / 8 * size_t(slot_count);
  std::unique_ptr<uint64_t[]> data(new (std::nothrow) uint64_t[words]());
  std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[size_t(slot_count)]);
  if (!data || !slots) return nullptr;
  return std::unique_ptr<StreamRing>(
      new (std::nothrow) StreamRing(slot_size, slot_count, std::move(data), std::move(slots)));
}

StreamRing::StreamRing(int slot_size, int slot_count, std::unique_ptr<uint64_t[]> data,
                       std::unique_ptr<Slot[]> slots)
    : slot_size_(slot_size), slot_count_(slot_count), data_(std::move(data)),
      slots_(std::move(slots)) {}

int StreamRing::slots_needed(int length) const {
  // Every frame takes at least one slot, even an empty one. With 4096-byte slots, 10000 bytes need
  // 3.
  return std::max(1, (length + slot_size_ - 1) / slot_size_);
}

uint64_t* StreamRing::slot_words(uint64_t position) const {
  return data_.get() + (position % uint64_t(slot_count_)) * uint64_t(slot_size_ / 8);
}

StreamRing::Slot& StreamRing::slot_at(uint64_t position) const {
  return slots_[position % uint64_t(slot_count_)];
}

bool StreamRing::write(const uint8_t* data, int length, uint32_t tick, int frame_type) {
  int needed = slots_needed(length);
  // A frame needing more slots than the ring has is refused with false, and nothing is written.
  if (needed > slot_count_) return false;
  uint64_t start = written_.load(relaxed);
  for (int k = 0; k < needed; ++k) {
    uint64_t position = start + uint64_t(k);
    Slot& slot = slot_at(position);
    slot.sequence.store(filling(position), relaxed);
    // The release fence after the filling mark, paired with the acquire fence in still_holds, lets
    // a reader that copied new bytes also see the slot marked filling, so it throws the copy away.
    std::atomic_thread_fence(release);
    int count = std::min(slot_size_, length - k * slot_size_);
    if (count > 0) store_words(slot_words(position), data + size_t(k) * size_t(slot_size_), count);
    bool first = k == 0;
    // Only the first slot carries the length, slot count and tick. Later slots hold 0, so
    // resume_position never takes them for a frame's start.
    slot.frame_length.store(first ? uint32_t(length) : 0, relaxed);
    slot.frame_slots.store(first ? uint32_t(needed) : 0, relaxed);
    slot.tick.store(first ? tick : 0, relaxed);
    slot.frame_type.store(frame_type, relaxed);
    slot.sequence.store(holding(position), release);
  }
  // newest_frame_ is stored before written_, so a reader that sees the new count also finds where
  // the frame starts.
  newest_frame_.store(start, release);
  written_.store(start + uint64_t(needed), std::memory_order_seq_cst);
  wake_watchers();
  return true;
}

void StreamRing::wake_watchers() {
  // Visits each set bit by clearing the lowest one each time: the mask 0b1010 wakes readers 1 and
  // 3.
  for (uint64_t watched = watched_.load(); watched != 0; watched &= watched - 1) {
    const int reader = __builtin_ctzll(watched);
    if (Waker* waker = wakers_[reader].load(acquire)) waker->signal();
  }
}

StreamRing::~StreamRing() {
  // Deletes every waker that was made, watched or not.
  for (std::atomic<Waker*>& waker : wakers_) delete waker.load();
}

bool StreamRing::has_unread(int reader) const {
  if (reader < 0 || reader >= kRingReaderCount) return false;
  return cursor_[reader].load(relaxed) < written_.load(acquire);
}

int StreamRing::watch(int reader) {
  if (reader < 0 || reader >= kRingReaderCount) return -1;
  Waker* waker = wakers_[reader].load(acquire);
  if (!waker) {
    Waker* made = new (std::nothrow) Waker;
    if (!made || made->wait_fd() < 0) {
      delete made;
      return -1;
    }
    // One thread holds a reader index at a time; should two ever race,
    // the loser's waker goes.
    if (wakers_[reader].compare_exchange_strong(waker, made, std::memory_order_acq_rel))
      waker = made;
    else
      delete made;
  }
  // Returns the read end of the pipe for the caller's poll. unwatch later clears the bit but keeps
  // the waker.
  watched_.fetch_or(uint64_t(1) << reader);
  return waker->wait_fd();
}

void StreamRing::unwatch(int reader) {
  if (reader < 0 || reader >= kRingReaderCount) return;
  watched_.fetch_and(~(uint64_t(1) << reader));
}

void StreamRing::drain_wake(int reader) {
  if (reader < 0 || reader >= kRingReaderCount) return;
  if (Waker* waker = wakers_[reader].load(acquire)) waker->drain();
}

bool StreamRing::still_holds(uint64_t position, uint32_t slots) const {
  // The acquire fence orders the copied word loads before the sequence checks that follow.
  std::atomic_thread_fence(acquire);
  for (uint32_t k = 0; k < slots; ++k)
    if (slot_at(position + k).sequence.load(relaxed) != holding(position + k)) return false;
  return true;
}

// Where a lapped reader, whose cursor stood at `from`, goes on. A video
// frame after a gap cannot be decoded without the key frame before it, so
// the reader goes back to the newest key frame still held (never to one it
// has read) and gets it and what followed it, in order.
uint64_t StreamRing::resume_position(uint64_t from) const {
  const uint64_t newest = newest_frame_.load(acquire);
  const uint64_t written = written_.load(acquire);
  // Positions below written minus slot_count have been reused: with 8 slots and 20 written, only
  // 12 to 19 can still be held.
  const uint64_t held = written > uint64_t(slot_count_) ? written - uint64_t(slot_count_) : 0;
  const uint64_t oldest = std::max(held, from);
  // Checks from newest down to oldest, inclusive: with newest 17 and oldest 12 it looks at 17, 16,
  // ... 12. When newest is below oldest it checks nothing.
  for (uint64_t position = newest + 1; position > oldest;) {
    --position;
    const Slot& slot = slot_at(position);
    if (slot.sequence.load(acquire) != holding(position)) continue;
    if (slot.frame_slots.load(relaxed) != 0 && slot.frame_type.load(relaxed) == kKeyFrameType)
      return position;
  }
  // With no key frame held, the reader goes to the newest frame's start, or stays at from when
  // that is further on.
  return std::max(newest, from);
}

int StreamRing::copy_frame(uint64_t position, uint8_t* buffer, int capacity, uint32_t* slots,
                           uint32_t* tick, int* frame_type) const {
  const Slot& first = slot_at(position);
  if (first.sequence.load(acquire) != holding(position)) return kOverwritten;
  uint32_t frame_slots = first.frame_slots.load(relaxed);
  uint32_t length = first.frame_length.load(relaxed);
  uint32_t frame_tick = first.tick.load(relaxed);
  int type = first.frame_type.load(relaxed);
  // The header may be torn by a refill during the read, so values that are impossible are rejected
  // before they size the copy.
  bool consistent = frame_slots >= 1 && frame_slots <= uint32_t(slot_count_) &&
                    length <= uint64_t(frame_slots) * uint64_t(slot_size_);
  if (!consistent) return kOverwritten;
  // When the frame is too long, the first slot is checked again so that the slot count handed back
  // is one that was really held. The caller then skips the frame.
  if (length > uint32_t(std::max(capacity, 0))) {
    if (!still_holds(position, 1)) return kOverwritten;
    *slots = frame_slots;
    return kTooLong;
  }
  for (uint32_t k = 0; k < frame_slots; ++k) {
    uint64_t at = position + k;
    if (slot_at(at).sequence.load(acquire) != holding(at)) return kOverwritten;
    int count = std::min<int>(slot_size_, int(length) - int(k) * slot_size_);
    if (count > 0) load_words(buffer + size_t(k) * size_t(slot_size_), slot_words(at), count);
  }
  // If any slot was refilled during the copy, the whole copy is thrown away.
  if (!still_holds(position, frame_slots)) return kOverwritten;
  *slots = frame_slots;
  *tick = frame_tick;
  *frame_type = type;
  return int(length);
}

int StreamRing::read(uint8_t* buffer, int capacity, int reader, uint32_t* tick,
                     int* frame_type) {
  *tick = 0;
  *frame_type = 0;
  // A reader index out of range reads nothing.
  if (reader < 0 || reader >= kRingReaderCount) return 0;
  std::atomic<uint64_t>& cursor = cursor_[reader];
  // A lapped reader jumps ahead (resume_position); should the writer lap it
  // again at once, it tries a few times and then gives up for this pass.
  for (int attempt = 0; attempt < 4; ++attempt) {
    uint64_t position = cursor.load(relaxed);
    uint64_t written = written_.load(acquire);
    if (position >= written) return 0;
    // A reader more than slot_count behind has already had its next slot overwritten.
    if (written - position > uint64_t(slot_count_)) {
      cursor.store(resume_position(position), relaxed);
      continue;
    }
    uint32_t slots = 0;
    int length = copy_frame(position, buffer, capacity, &slots, tick, frame_type);
    if (length == kOverwritten) {
      cursor.store(resume_position(position), relaxed);
      continue;
    }
    // The cursor moves past a frame that is too long as well, so the next attempt goes on to the
    // following frame.
    cursor.store(position + slots, relaxed);
    if (length == kTooLong) continue;
    return length;
  }
  // After four attempts this pass reads nothing, but the cursor keeps its new place.
  return 0;
}

void StreamRing::reset_reader(int reader) {
  if (reader < 0 || reader >= kRingReaderCount) return;
  // Moving the cursor to the current count makes the next frame written the first one this reader
  // gets.
  cursor_[reader].store(written_.load(acquire), relaxed);
}

}  // namespace pinewell

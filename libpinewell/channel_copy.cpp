/*
 * Creates a channel's three live rings once, and counts the callbacks running on each ChannelCopy
 * so that retire can stop new ones and wait for the rest. A thread-local pointer and depth record
 * which copy's callback the current thread is inside, so a callback that retires its own copy does
 * not wait for itself. record_is_complete checks that a record has every callback slot filled.
 */
#include "libpinewell/channel_copy.h"

#include <mutex>

namespace pinewell {

bool ChannelRings::make() {
  // Made rings are kept; the acquire load pairs with the release store below, so a thread that
  // sees made also sees the three pointers.
  if (made.load(std::memory_order_acquire)) return true;
  main = StreamRing::create(kMainSlotSize, kRingSlotCount);
  sub = StreamRing::create(kSubSlotSize, kRingSlotCount);
  audio = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  // All or nothing: if any ring cannot be had, all three are dropped and made stays false, so a
  // later call tries again.
  if (!main || !sub || !audio) {
    main.reset();
    sub.reset();
    audio.reset();
    return false;
  }
  made.store(true, std::memory_order_release);
  return true;
}

StreamRing* ChannelRings::of_kind(int kind) const {
  switch (kind) {
    case 0: return main.get();
    case 1: return sub.get();
    case 2: return audio.get();
    default: return nullptr;
  }
}

}  // namespace pinewell

ChannelCopy::ChannelCopy(const ChannelRecord& record, pinewell::ChannelRings* rings)
    : record_(record), rings_(rings) {}

namespace {
// The copy whose callback this thread is inside, and how deeply.
thread_local const ChannelCopy* calling_copy = nullptr;
// Counts nested calls on this thread; calling_copy is cleared only when the depth comes back to
// zero.
thread_local int calling_depth = 0;
}  // namespace

bool ChannelCopy::enter_call() {
  {
    std::lock_guard<std::mutex> guard(calls_lock_);
    // Checked under the lock that retire sets the flag under, so once retire holds the lock no
    // call can start.
    if (retired_) return false;
    ++calls_running_;
  }
  calling_copy = this;
  ++calling_depth;
  return true;
}

void ChannelCopy::leave_call() {
  if (--calling_depth == 0) calling_copy = nullptr;
  {
    std::lock_guard<std::mutex> guard(calls_lock_);
    --calls_running_;
  }
  // Notified after the lock is dropped; retire's predicate rechecks the count under the lock.
  calls_done_.notify_all();
}

bool ChannelCopy::called_from_callback() const { return calling_copy == this; }

bool ChannelCopy::retire(std::chrono::milliseconds bound) {
  // Calls the current thread is inside are not waited for: inside one of this copy's callbacks own
  // is 1, and the wait ends once only that call remains.
  int own = called_from_callback() ? calling_depth : 0;
  std::unique_lock<std::mutex> guard(calls_lock_);
  retired_ = true;
  // False when more than own calls still run at the bound; retired_ stays set in either case.
  return calls_done_.wait_for(guard, bound, [&] { return calls_running_ <= own; });
}

namespace pinewell {

bool record_is_complete(const ChannelRecord& r) {
  const void* slots[PINEWELL_CALLBACK_COUNT] = {
      reinterpret_cast<const void*>(r.on_start),
      reinterpret_cast<const void*>(r.on_stop),
      reinterpret_cast<const void*>(r.request_key_frame),
      reinterpret_cast<const void*>(r.record_calendar),
      reinterpret_cast<const void*>(r.playback_open),
      reinterpret_cast<const void*>(r.playback_spans),
      reinterpret_cast<const void*>(r.playback_set_audio),
      reinterpret_cast<const void*>(r.playback_set_stream),
      reinterpret_cast<const void*>(r.playback_seek),
      reinterpret_cast<const void*>(r.playback_read),
      reinterpret_cast<const void*>(r.playback_close),
      reinterpret_cast<const void*>(r.device_control),
      reinterpret_cast<const void*>(r.set_items),
      reinterpret_cast<const void*>(r.get_items),
      reinterpret_cast<const void*>(r.snapshot_list_open),
      reinterpret_cast<const void*>(r.snapshot_calendar),
      reinterpret_cast<const void*>(r.snapshot_count),
      reinterpret_cast<const void*>(r.snapshot_time),
      reinterpret_cast<const void*>(r.snapshot_read),
      reinterpret_cast<const void*>(r.snapshot_list_close),
  };
  // A single null slot makes the record incomplete.
  for (const void* slot : slots)
    if (!slot) return false;
  return true;
}

}  // namespace pinewell

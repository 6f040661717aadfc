// ChannelCopy: the library's copy of a registered ChannelRecord, through
// which connection threads reach the channel's callbacks. It is shared by the
// server's channel table and by every connection logged in to the channel,
// so unregistering never frees what a connection still uses; once retired,
// no callback of the record is made any more.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "libpinewell/pinewell.h"
#include "libpinewell/stream_ring.h"

namespace pinewell {

// The three live rings of a channel index, made at its first registration
// and kept across re-registrations.
struct ChannelRings {
  std::unique_ptr<StreamRing> main;
  std::unique_ptr<StreamRing> sub;
  std::unique_ptr<StreamRing> audio;
  std::atomic<bool> made{false};

  // False when the memory cannot be had; the rings stay unmade.
  bool make();
  // The ring of a StreamKind (0 main, 1 sub, 2 audio), else null.
  StreamRing* of_kind(int kind) const;
};

}  // namespace pinewell

// Completes the opaque type of the exported interface.
struct ChannelCopy {
 public:
  ChannelCopy(const ChannelRecord& record, pinewell::ChannelRings* rings);

  const ChannelRecord& record() const { return record_; }
  void* user() const { return record_.user; }
  pinewell::ChannelRings* rings() const { return rings_; }

  // Runs call(record) unless the copy is retired; returns whether it ran.
  // Calls from several connections run side by side.
  template <class Call>
  bool call(Call&& call) {
    if (!enter_call()) return false;
    call(record_);
    leave_call();
    return true;
  }

  // After this returns no callback will start. It waits up to `bound` for
  // the running ones to end, but the ones the calling thread itself is
  // inside (a callback may unregister its own channel); false when some
  // still run then (they end in their own time, and the copy is freed by
  // its last holder).
  bool retire(std::chrono::milliseconds bound);
  // Whether the calling thread is inside one of this copy's callbacks.
  bool called_from_callback() const;

  std::atomic<bool> stopping{false};
  int connections = 0;  // logged-in connections; guarded by the server lock
  // The channel's current history playback and the client id that opened
  // it; guarded by the server's history lock.
  PinewellHandle history_handle = nullptr;
  int history_owner = -1;

 private:
  bool enter_call();
  void leave_call();

  const ChannelRecord record_;
  pinewell::ChannelRings* const rings_;
  std::mutex calls_lock_;
  std::condition_variable calls_done_;
  int calls_running_ = 0;  // guarded by calls_lock_
  bool retired_ = false;   // guarded by calls_lock_
};

namespace pinewell {

// Whether every callback slot of the record is filled.
bool record_is_complete(const ChannelRecord& record);

}  // namespace pinewell

// A channel as the program registers it, for tests of the library: the 20
// callbacks of a ChannelRecord over scripted data, with a log of every call.
// The record's user pointer is the FakeChannel.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libpinewell/pinewell.h"

namespace pinewell_test {

// The program's SpanList block, read in place by the library.
struct SpanBlock {
  uint32_t reserved = 0;
  uint32_t count = 0;
  uint32_t pairs[2048] = {};
};

class FakeChannel;

struct FakePlayback {
  FakeChannel* owner = nullptr;
  SpanBlock spans;
  int audio = 0;
  int stream = 0;
  uint32_t seek_ms = 0;
  bool closed = false;
};

struct FakeSnapshotList {
  FakeChannel* owner = nullptr;
  uint32_t start = 0, end = 0;
  bool closed = false;
};

class FakeChannel {
 public:
  explicit FakeChannel(int channel = 0, const std::string& name = "cam");
  ~FakeChannel();

  ChannelRecord record() const { return record_; }
  ChannelRecord& mutable_record() { return record_; }

  // Call log: "on_start", "request_key_frame 0", "playback_open 2024 5 1 0 1000 1 0", ...
  std::vector<std::string> calls() const;
  int count(const std::string& prefix) const;
  size_t call_total() const;

  // Scripted results.
  int32_t record_days[31] = {};
  int32_t snapshot_days[31] = {};
  uintptr_t playback_failure = 0;  // 0 = open succeeds, else 1..: returns (failure - 1)
  uint32_t span_count = 5;
  int snapshot_total = 0;             // 0 = snapshot_list_open returns null
  uint32_t picture_size = 150000;
  uint32_t thumbnail_size = 3000;
  int snapshot_read_result = 0;
  std::map<std::string, std::string> values;  // what get_items fills
  std::vector<ConfigItem> last_set_items;     // what set_items received
  std::vector<std::string> keys_seen_by_get;  // keys get_items was asked for

  // Runs inside every callback (after logging), e.g. to block or to call back
  // into the library.
  std::function<void(const std::string& call)> inside;

  std::vector<FakePlayback*> playbacks() const;
  std::vector<FakeSnapshotList*> snapshot_lists() const;
  static uint8_t picture_byte(uint32_t i) { return uint8_t(i * 13 + (i >> 16)); }

  void log(const std::string& call);

 private:
  ChannelRecord record_{};
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<FakePlayback*> playbacks_;
  std::vector<FakeSnapshotList*> lists_;
  friend struct FakeChannelCallbacks;
};

}  // namespace pinewell_test

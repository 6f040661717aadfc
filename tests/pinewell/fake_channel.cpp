/*
 * Provides a scripted channel for the library: the constructor fills record_ with the static
 * callbacks of FakeChannelCallbacks and sets user to this channel. Each callback finds its
 * FakeChannel again through that user pointer or through the owner of a playback or list handle.
 * It then logs a line describing the call and answers from the channel's public fields. Playbacks
 * and snapshot lists are allocated on open and kept in vectors under lock_, and the channel
 * deletes them all when it is destroyed. Tests read the log with calls(), call_total() and
 * count().
 */
#include "tests/pinewell/fake_channel.h"

#include <algorithm>
#include <cstring>

namespace pinewell_test {

struct FakeChannelCallbacks {
  // user must be the FakeChannel the constructor stored in record_.user.
  static FakeChannel& of(void* user) { return *static_cast<FakeChannel*>(user); }
  static FakeChannel& of_playback(PinewellHandle h) { return *static_cast<FakePlayback*>(h)->owner; }
  static FakeChannel& of_list(PinewellHandle h) { return *static_cast<FakeSnapshotList*>(h)->owner; }

  static int on_start(void* u) {
    of(u).log("on_start");
    return 0;
  }
  static int on_stop(void* u) {
    of(u).log("on_stop");
    return 0;
  }
  static int request_key_frame(void* u, int stream) {
    of(u).log("request_key_frame " + std::to_string(stream));
    return 0;
  }
  static void record_calendar(void* u, int year, int month, int32_t days[31]) {
    of(u).log("record_calendar " + std::to_string(year) + " " + std::to_string(month));
    std::memcpy(days, of(u).record_days, sizeof of(u).record_days);
  }
  static void snapshot_calendar(void* u, int year, int month, int32_t days[31]) {
    of(u).log("snapshot_calendar " + std::to_string(year) + " " + std::to_string(month));
    std::memcpy(days, of(u).snapshot_days, sizeof of(u).snapshot_days);
  }
  static uintptr_t playback_open(void* u, const int32_t w[5], int stream, int audio) {
    FakeChannel& f = of(u);
    std::string call = "playback_open";
    for (int i = 0; i < 5; ++i) call.append(" ").append(std::to_string(w[i]));
    f.log(call + " " + std::to_string(stream) + " " + std::to_string(audio));
    // A nonzero playback_failure makes open return that value minus one instead of a handle, so 1
    // gives 0. Nothing is allocated or recorded in that case.
    if (f.playback_failure) return f.playback_failure - 1;
    auto* p = new FakePlayback;
    p->owner = &f;
    p->audio = audio;
    p->stream = stream;
    p->spans.count = f.span_count;
    // All 1024 pairs are filled whatever span_count says: pair i spans i*1000 to i*1000+500, so
    // pair 2 is 2000..2500.
    for (uint32_t i = 0; i < 1024; ++i) {
      p->spans.pairs[2 * i] = i * 1000;
      p->spans.pairs[2 * i + 1] = i * 1000 + 500;
    }
    // The lock covers only the vector, because log takes the same mutex itself.
    std::lock_guard<std::mutex> guard(f.lock_);
    f.playbacks_.push_back(p);
    // The handle is the FakePlayback's address, and the owner field leads back to this channel.
    return reinterpret_cast<uintptr_t>(p);
  }
  static PinewellHandle playback_spans(PinewellHandle h) {
    of_playback(h).log("playback_spans");
    return &static_cast<FakePlayback*>(h)->spans;
  }
  static int playback_set_audio(PinewellHandle h, int on) {
    of_playback(h).log("playback_set_audio " + std::to_string(on));
    static_cast<FakePlayback*>(h)->audio = on;
    return 0;
  }
  static int playback_set_stream(PinewellHandle h, int stream) {
    of_playback(h).log("playback_set_stream " + std::to_string(stream));
    static_cast<FakePlayback*>(h)->stream = stream;
    return 0;
  }
  static int playback_seek(PinewellHandle h, uint32_t ms) {
    of_playback(h).log("playback_seek " + std::to_string(ms));
    static_cast<FakePlayback*>(h)->seek_ms = ms;
    return 0;
  }
  static int playback_read(PinewellHandle h, uint8_t*, int32_t* type, uint32_t* time) {
    of_playback(h).log("playback_read");
    *type = 20;
    *time = 0;
    return 0;
  }
  static int playback_close(PinewellHandle h) {
    of_playback(h).log("playback_close");
    static_cast<FakePlayback*>(h)->closed = true;
    return 0;
  }
  static void device_control(void* u, uint16_t code, uint16_t value) {
    of(u).log("device_control " + std::to_string(code) + " " + std::to_string(value));
  }
  static void set_items(void* u, ConfigItem* items, int count) {
    FakeChannel& f = of(u);
    f.log("set_items " + std::to_string(count));
    // Keeps a copy of the items the library passed, replacing those from the previous call.
    f.last_set_items.assign(items, items + count);
  }
  static void get_items(void* u, ConfigItem* items, int count) {
    FakeChannel& f = of(u);
    f.log("get_items " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
      // Every key asked for is recorded, including keys with no value, whose fields are left as
      // they were.
      f.keys_seen_by_get.push_back(items[i].key);
      auto it = f.values.find(items[i].key);
      if (it == f.values.end()) continue;
      // Fill the whole field to see the library terminate it.
      std::memset(items[i].value, 0, sizeof items[i].value);
      std::memcpy(items[i].value, it->second.data(),
                  std::min(it->second.size(), sizeof items[i].value));
    }
  }
  static PinewellHandle snapshot_list_open(void* u, uint32_t start, uint32_t end) {
    FakeChannel& f = of(u);
    f.log("snapshot_list_open " + std::to_string(start) + " " + std::to_string(end));
    // With snapshot_total at 0, opening fails with a null handle and no list is kept.
    if (f.snapshot_total == 0) return nullptr;
    auto* list = new FakeSnapshotList{&f, start, end, false};
    std::lock_guard<std::mutex> guard(f.lock_);
    f.lists_.push_back(list);
    return list;
  }
  static int snapshot_count(PinewellHandle h) {
    of_list(h).log("snapshot_count");
    return of_list(h).snapshot_total;
  }
  static int snapshot_time(PinewellHandle h, int index, uint32_t* time) {
    if (index < 0 || index >= of_list(h).snapshot_total) return -1;
    *time = 1700000000u + uint32_t(index);
    return 0;
  }
  static int snapshot_read(PinewellHandle h, int index, uint8_t* buffer, uint32_t* size, int kind) {
    FakeChannel& f = of_list(h);
    f.log("snapshot_read " + std::to_string(index) + " " + std::to_string(kind));
    // A nonzero snapshot_read_result is returned as it stands, before any size check.
    if (f.snapshot_read_result != 0) return f.snapshot_read_result;
    uint32_t length = kind ? f.thumbnail_size : f.picture_size;
    // When the buffer is too small, the size is set to 0 and nothing is written.
    if (length > *size) {
      *size = 0;
      return -1;
    }
    // Bytes come from picture_byte, so a test can check what was reassembled without keeping a
    // copy.
    for (uint32_t i = 0; i < length; ++i) buffer[i] = FakeChannel::picture_byte(i);
    *size = length;
    return 0;
  }
  static int snapshot_list_close(PinewellHandle h) {
    of_playback(h).log("snapshot_list_close");
    static_cast<FakeSnapshotList*>(h)->closed = true;
    return 0;
  }
};

FakeChannel::FakeChannel(int channel, const std::string& name) {
  using C = FakeChannelCallbacks;
  // Callbacks get this pointer back as their user argument, so the channel must outlive every use
  // of record_.
  record_.user = this;
  std::strncpy(record_.name, name.c_str(), sizeof record_.name - 1);
  record_.channel = channel;
  std::strcpy(record_.model.model, "PCCAM");
  record_.model.device_type = 98;
  record_.model.version_word1 = 1;
  record_.model.version_word2 = 2;
  record_.on_start = C::on_start;
  record_.on_stop = C::on_stop;
  record_.request_key_frame = C::request_key_frame;
  record_.record_calendar = C::record_calendar;
  record_.playback_open = C::playback_open;
  record_.playback_spans = C::playback_spans;
  record_.playback_set_audio = C::playback_set_audio;
  record_.playback_set_stream = C::playback_set_stream;
  record_.playback_seek = C::playback_seek;
  record_.playback_read = C::playback_read;
  record_.playback_close = C::playback_close;
  record_.device_control = C::device_control;
  record_.set_items = C::set_items;
  record_.get_items = C::get_items;
  record_.snapshot_list_open = C::snapshot_list_open;
  record_.snapshot_calendar = C::snapshot_calendar;
  record_.snapshot_count = C::snapshot_count;
  record_.snapshot_time = C::snapshot_time;
  record_.snapshot_read = C::snapshot_read;
  record_.snapshot_list_close = C::snapshot_list_close;
}

FakeChannel::~FakeChannel() {
  // Handles given out by the callbacks are freed here, so none may be used after the channel is
  // gone.
  for (FakePlayback* p : playbacks_) delete p;
  for (FakeSnapshotList* l : lists_) delete l;
}

void FakeChannel::log(const std::string& call) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
  }
  // The hook runs after the lock is released, so it may call calls() or count() without
  // deadlocking on lock_.
  if (inside) inside(call);
}

std::vector<std::string> FakeChannel::calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns a copy taken under the lock, so callers can go through it while callbacks log on other
  // threads.
  return calls_;
}

size_t FakeChannel::call_total() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_.size();
}

int FakeChannel::count(const std::string& prefix) const {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const std::string& c : calls_)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

std::vector<FakePlayback*> FakeChannel::playbacks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return playbacks_;
}

std::vector<FakeSnapshotList*> FakeChannel::snapshot_lists() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lists_;
}

}  // namespace pinewell_test

#include "tests/support/pinewell_double.h"

#include <cstdio>
#include <mutex>

namespace testing_support {

namespace {

// Every channel check accepts 0 to 127 only.
constexpr int kLibraryChannels = 128;
// datacallback rejects longer frames with -2, for example 0x20000 bytes.
constexpr int kMaxFrameLength = 0x1ffff;

// The lock guards every field. copies holds the record the double keeps per channel, and its
// address is what startchl returns. rings is set by startchl and cleared only by reset, so frames
// are still accepted after stopchl.
struct DoubleState {
  mutable std::mutex lock;
  std::vector<std::string> calls;
  std::vector<ChannelRecord> records;
  std::vector<PinewellFrame> frames;
  bool registered[kLibraryChannels] = {};
  ChannelRecord copies[kLibraryChannels] = {};
  bool rings[kLibraryChannels] = {};
  bool refuse = false;
  std::function<void(int)> stopchl_hook;
};

DoubleState& state() {
  static DoubleState s;
  return s;
}

// Lists all twenty callbacks; the static_assert ties that count to PINEWELL_CALLBACK_COUNT.
bool has_null_callback(const ChannelRecord& r) {
  const void* callbacks[] = {
      (void*)r.on_start,           (void*)r.on_stop,          (void*)r.request_key_frame,
      (void*)r.record_calendar,    (void*)r.playback_open,    (void*)r.playback_spans,
      (void*)r.playback_set_audio, (void*)r.playback_set_stream, (void*)r.playback_seek,
      (void*)r.playback_read,      (void*)r.playback_close,   (void*)r.device_control,
      (void*)r.set_items,          (void*)r.get_items,        (void*)r.snapshot_list_open,
      (void*)r.snapshot_calendar,  (void*)r.snapshot_count,   (void*)r.snapshot_time,
      (void*)r.snapshot_read,      (void*)r.snapshot_list_close};
  static_assert(sizeof(callbacks) / sizeof(callbacks[0]) == PINEWELL_CALLBACK_COUNT);
  for (const void* c : callbacks)
    if (!c) return true;
  return false;
}

}  // namespace

PinewellDouble& PinewellDouble::instance() {
  static PinewellDouble d;
  return d;
}

void PinewellDouble::reset() {
  DoubleState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
  s.records.clear();
  s.frames.clear();
  // copies is left as it is; the next startchl for a channel overwrites it.
  for (int i = 0; i < kLibraryChannels; ++i) s.registered[i] = s.rings[i] = false;
  s.refuse = false;
  s.stopchl_hook = nullptr;
}

std::vector<std::string> PinewellDouble::calls() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().calls;
}

std::vector<ChannelRecord> PinewellDouble::records() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().records;
}

std::vector<PinewellFrame> PinewellDouble::frames() const {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().frames;
}

bool PinewellDouble::registered(int channel) const {
  std::lock_guard<std::mutex> guard(state().lock);
  return channel >= 0 && channel < kLibraryChannels && state().registered[channel];
}

void PinewellDouble::refuse_registrations(bool refuse) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().refuse = refuse;
}

void PinewellDouble::set_stopchl_hook(std::function<void(int)> hook) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().stopchl_hook = std::move(hook);
}

ChannelCopy* PinewellDouble::startchl(const ChannelRecord* record) {
  if (!record) return nullptr;
  DoubleState& s = state();
  std::unique_lock<std::mutex> guard(s.lock);
  // The call and the record are logged before any check, so refused registrations still show in
  // calls() and records().
  s.calls.push_back("startchl " + std::to_string(record->channel));
  s.records.push_back(*record);
  int channel = record->channel;
  if (channel < 0 || channel >= kLibraryChannels || has_null_callback(*record)) return nullptr;
  // A second startchl for a channel that was not stopped returns null, as it does while refuse is
  // set.
  if (s.refuse || s.registered[channel]) {
    std::printf("the channel is not stopped!\n");
    return nullptr;
  }
  s.copies[channel] = *record;
  s.registered[channel] = true;
  s.rings[channel] = true;
  ChannelRecord& copy = s.copies[channel];
  // on_start runs with the lock held, so it must not call back into the double, because std::mutex
  // is not recursive.
  copy.on_start(copy.user);
  // The pointer stays valid until the same channel is started again.
  return reinterpret_cast<ChannelCopy*>(&copy);
}

int PinewellDouble::stopchl(int channel) {
  DoubleState& s = state();
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back("stopchl " + std::to_string(channel));
    if (channel < 0 || channel >= kLibraryChannels || !s.registered[channel]) return 0;
    hook = s.stopchl_hook;
  }
  // The hook runs without the lock while the channel still counts as registered, so it may call
  // datacallback or other methods of the double.
  if (hook) hook(channel);
  std::lock_guard<std::mutex> guard(s.lock);
  ChannelRecord& copy = s.copies[channel];
  // on_stop runs under the lock. stopchl returns 0 in every case, even for a channel that is
  // unknown or out of range.
  copy.on_stop(copy.user);
  s.registered[channel] = false;
  return 0;
}

int PinewellDouble::datacallback(int channel, int kind, const void* data, int length,
                                 int frame_type) {
  DoubleState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The checks run in order: channel 200 gives -1, length -1 gives -2, a channel never started
  // gives -3, and kind 3 returns 0 without storing anything.
  if (channel < 0 || channel >= kLibraryChannels) return -1;
  if (length < 0 || length > kMaxFrameLength) return -2;
  if (!s.rings[channel]) return -3;
  if (kind < 0 || kind > 2) return 0;
  PinewellFrame frame;
  frame.channel = channel;
  frame.kind = kind;
  frame.frame_type = frame_type;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Null data is stored as an empty frame, whatever its length.
  if (bytes) frame.bytes.assign(bytes, bytes + length);
  s.frames.push_back(std::move(frame));
  return 0;
}

int PinewellDouble::updatename(int channel, const char* name) {
  DoubleState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.push_back("updatename " + std::to_string(channel) + " " + (name ? name : ""));
  return channel < 0 || channel >= kLibraryChannels ? -1 : 0;
}

}  // namespace testing_support

using testing_support::PinewellDouble;

extern "C" {

// These entry points do nothing and report success.
int tarnwick_startserver(const char*, const char*, int, int (*)(const char*)) { return 0; }
void tarnwick_stopserver(void) {}
ChannelCopy* tarnwick_startchl(const ChannelRecord* record) {
  return PinewellDouble::instance().startchl(record);
}
int tarnwick_stopchl(int channel) { return PinewellDouble::instance().stopchl(channel); }
int tarnwick_datacallback(int channel, int kind, const void* data, int length, int frame_type) {
  return PinewellDouble::instance().datacallback(channel, kind, data, length, frame_type);
}
int tarnwick_updatename(int channel, const char* name) {
  return PinewellDouble::instance().updatename(channel, name);
}
int tarnwick_checkfirm(char* url) {
  if (url) url[0] = '\0';
  return 0;
}
// An alarm is refused only for a length below 0 or above 130048.
int tarnwick_alarm(int, int, const void*, int length) { return length < 0 || length > 130048 ? -1 : 0; }
int camsockinit(void) { return 0; }
int camsockclose(int) { return 0; }
void camsocksleep(int) {}
uint32_t camtimegettick(void) { return 0; }

}  // extern "C"

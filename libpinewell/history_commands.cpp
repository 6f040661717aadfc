// History playback: opening by time window (74), the control sub-commands
// that steer it (77), and closing it.
#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/client_slots.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

// The span count a SpanList claims is capped here, so a reply carries at most 1024 pairs: 16 + 8 ×
// 1024 = 8208 payload bytes.
constexpr uint32_t kMaxSpans = 1024;

// Control sub-commands.
constexpr int kLastDeviceControl = 19;
// Sub-commands 20 through 25 act on the open playback and are ignored when the connection has
// none; 26 and 27 act without one.
constexpr int kSeek = 20;
constexpr int kPause = 21;
constexpr int kResume = 22;
constexpr int kSetAudio = 23;
constexpr int kSetStream = 24;
constexpr int kCloseHistory = 25;
constexpr int kCloseSnapshotList = 26;
constexpr int kCloseConnection = 27;

// The SpanList is the program's block {u32 reserved, u32 count, 1024 pairs
// of u32 start and end}, read in place.
uint32_t span_count(const uint8_t* spans) {
  if (!spans) return 0;
  uint32_t count;
  std::memcpy(&count, spans + 4, 4);
  // A block claiming 5000 spans yields 1024. A null block yields 0, which keeps put_spans from
  // reading it.
  return count < kMaxSpans ? count : kMaxSpans;
}

// Each pair is read in host order from offset 8 of the block and written little-endian, 8 bytes
// per pair, so pair i lands at out + 8i.
void put_spans(uint8_t* out, const uint8_t* spans, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t start, end;
    std::memcpy(&start, spans + 8 + 8 * i, 4);
    std::memcpy(&end, spans + 12 + 8 * i, 4);
    put_u32le(out + 8 * i, start);
    put_u32le(out + 8 * i + 4, end);
  }
}

void start_history(Connection& c, PinewellHandle handle) {
  {
    // The copy's handle and owner are set together under the server's history lock, which
    // history_close also takes before comparing and clearing the handle.
    std::lock_guard<std::mutex> guard(c.server->history_lock);
    c.copy->history_handle = handle;
    c.copy->history_owner = c.client_id;
    server_log("CMD:edhistoryhandle=%d,cc=%d\n", int(reinterpret_cast<uintptr_t>(handle)),
               c.client_id);
  }
  c.history = handle;
  c.history_last_time = 0;
  history_restart_pacing(c);
  c.history_playing = false;  // frames flow after a seek or resume
  c.video_select = 0;
  c.audio_select = 0;
}

}  // namespace

// The current tick becomes the base and history_base_set is cleared, so the next frame read
// (advance_pacing) adopts that frame's time as the base time and makes it due 1 ms later.
void history_restart_pacing(Connection& c) {
  c.history_base_tick = GetTickCount();
  c.history_base_time = 0;
  c.history_due = 0;
  c.history_base_set = false;
}

void history_close(Connection& c) {
  if (!c.history) return;
  server_log("CMD:close history,cc=%d\n", c.client_id);
  {
    std::lock_guard<std::mutex> guard(c.server->history_lock);
    // The playback is closed through the channel whatever the copy records. The copy's handle is
    // cleared only while it is still this connection's, since a later open may have replaced it.
    c.copy->call([&](const ChannelRecord& r) { r.playback_close(c.history); });
    if (c.copy->history_handle == c.history) {
      c.copy->history_handle = nullptr;
      server_log("CMD:ed handle is closed,cc=%d\n", c.client_id);
    }
  }
  c.history = nullptr;
  c.history_playing = false;
}

int handle_history_open(Connection& c, uint8_t* request) {
  // Opening without a password login ends the connection rather than answering.
  if (!logged_in_with_password(c)) return kHandlerCloseNow;
  const uint8_t* p = nv_payload(request);
  // Payload: audio, stream, force, two echo words returned unchanged in the reply, then the
  // five-word time window at offset 20.
  uint32_t audio = get_u32le(p);
  uint32_t stream = get_u32le(p + 4);
  uint32_t force = get_u32le(p + 8);
  uint32_t echo1 = get_u32le(p + 12);
  uint32_t echo2 = get_u32le(p + 16);
  int32_t window[5];
  for (int i = 0; i < 5; ++i) window[i] = int32_t(get_u32le(p + 20 + 4 * i));

  // Any playback this connection already has is closed first, so one connection holds at most one.
  history_close(c);
  if (force != 0) slot_evict_history_owner(*c.server, *c.copy, c.channel);
  uintptr_t opened = 0;
  c.copy->call([&](const ChannelRecord& r) {
    opened = r.playback_open(r.user, window, int(stream), int(audio));
  });
  // 0, 1 and 2 are the failures; the viewer sees them as 1, 2 and 3.
  uint32_t result = opened <= 2 ? uint32_t(opened) + 1 : 0;
  server_log("errcode=%d,cc=%d\n", int(result), c.client_id);

  // Reply layout: result, the two echo words, the span count, then span pairs from offset 16. An
  // opened value of 0, 1 or 2 gives result 1, 2 or 3 with a count of 0.
  uint8_t* reply = nv_payload(c.send.get());
  uint32_t count = 0;
  if (result == 0) {
    PinewellHandle handle = reinterpret_cast<PinewellHandle>(opened);
    start_history(c, handle);
    const uint8_t* spans = nullptr;
    c.copy->call([&](const ChannelRecord& r) {
      spans = static_cast<const uint8_t*>(r.playback_spans(handle));
    });
    count = span_count(spans);
    put_spans(reply + 16, spans, count);
    // A recording with no spans is closed at once, yet the reply still reports result 0 with a
    // count of 0.
    if (count == 0) history_close(c);
  }
  put_u32le(reply, result);
  put_u32le(reply + 4, echo1);
  put_u32le(reply + 8, echo2);
  put_u32le(reply + 12, count);
  return send_reply(c, NvCode::kHistoryReply, 16 + 8 * count);
}

int handle_control(Connection& c, uint8_t* request) {
  const uint8_t* p = nv_payload(request);
  // The sub-command is byte 0 and its small value byte 1; the 32-bit argument at offset 4 serves
  // seek, audio and stream.
  int sub = p[0];
  int value = p[1];
  uint32_t argument = get_u32le(p + 4);
  if (sub <= kLastDeviceControl) {
    // Device controls need a password login, but a refusal keeps the connection open.
    if (!logged_in_with_password(c)) return kHandlerGoOn;
    c.copy->call(
        [&](const ChannelRecord& r) { r.device_control(r.user, uint16_t(sub), uint16_t(value)); });
    return kHandlerGoOn;
  }
  if (sub >= kSeek && sub <= kCloseHistory && !c.history) return kHandlerGoOn;
  switch (sub) {
    case kSeek:
      c.copy->call([&](const ChannelRecord& r) { r.playback_seek(c.history, argument); });
      // A seek restarts pacing, so the first frame at the new position is not held back by the old
      // due time.
      history_restart_pacing(c);
      c.history_playing = true;
      break;
    case kPause:
      c.history_playing = false;
      break;
    case kResume:
      // Pausing only stops reads. Resuming restarts pacing so that the paused time does not count
      // as elapsed, which would make the next frames due at once.
      history_restart_pacing(c);
      c.history_playing = true;
      break;
    case kSetAudio:
      c.copy->call([&](const ChannelRecord& r) { r.playback_set_audio(c.history, int(argument)); });
      break;
    case kSetStream:
      c.copy->call(
          [&](const ChannelRecord& r) { r.playback_set_stream(c.history, int(argument)); });
      break;
    case kCloseHistory:
      history_close(c);
      break;
    case kCloseSnapshotList:
      snapshot_list_close(c);
      break;
    case kCloseConnection:
      server_log(
          "receive close message--------------------------------------------------------\n");
      // The close request is honoured without any login check.
      return kHandlerCloseNow;
    default:
      break;
  }
  return kHandlerGoOn;
}

}  // namespace pinewell

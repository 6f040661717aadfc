// Live stream selection (67), calendars (73) and keep-alive (81).
#include "libpinewell/byte_order.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

// Selection values in the play/stop request: video 1 main, 2 sub; audio 1 on.
constexpr int kVideoMain = 1;
constexpr int kVideoSub = 2;
constexpr int kAudioOn = 1;

// Switching a stream on starts the reader at the next frame pushed, and asks
// the encoder for a key frame so that it comes soon.
void start_video(Connection& c, StreamRing* ring, int stream) {
  // Without a ring the reader is not moved, but the key frame is still requested.
  if (ring) ring->reset_reader(c.client_id);
  c.copy->call([&](const ChannelRecord& r) { r.request_key_frame(r.user, stream); });
}

StreamRing* ring_of(const Connection& c, int kind) {
  ChannelRings* rings = c.copy->rings();
  // Until `made` reads true the rings count as absent and null is returned. Kind 0 is the main
  // video, 1 the sub video, 2 the audio.
  return rings->made.load(std::memory_order_acquire) ? rings->of_kind(kind) : nullptr;
}

}  // namespace

int handle_play_stop(Connection& c, uint8_t* request) {
  const uint8_t* p = nv_payload(request);
  int video = p[0];
  int audio = p[1];
  server_log("PLAY/STOPPLAY,%d,%d\n", video, audio);
  // Only a change of selection restarts a reader. Sending the same selection again leaves the
  // reader where it was.
  if (video == kVideoMain && c.video_select != kVideoMain) start_video(c, ring_of(c, 0), 0);
  if (video == kVideoSub && c.video_select != kVideoSub) start_video(c, ring_of(c, 1), 1);
  if (audio == kAudioOn && c.audio_select != kAudioOn) {
    if (StreamRing* ring = ring_of(c, 2)) ring->reset_reader(c.client_id);
  }
  c.video_select = video;
  c.audio_select = audio;
  // Stopping both streams only logs. Any other selection calls history_close.
  if (video == 0 && audio == 0)
    server_log("CMD:close av\n");
  else
    history_close(c);
  return kHandlerGoOn;
}

int handle_calendar_request(Connection& c, uint8_t* request) {
  const uint8_t* p = nv_payload(request);
  uint32_t year = get_u32le(p);
  uint32_t month = get_u32le(p + 4);
  uint32_t kind = get_u32le(p + 8);
  // The callbacks fill 31 days; the buffer leaves them room to spare.
  int32_t days[100] = {};
  c.copy->call([&](const ChannelRecord& r) {
    if (kind == 0)
      r.record_calendar(r.user, int(year), int(month), days);
    else
      r.snapshot_calendar(r.user, int(year), int(month), days);
  });
  uint8_t* reply = nv_payload(c.send.get());
  put_u32le(reply, year);
  put_u32le(reply + 4, month);
  put_u32le(reply + 8, kind);
  // The 44-byte reply is the year, month and kind words, then one byte per day at offsets 12 to 42
  // (each value cut to its low byte), then a zero byte at 43.
  for (int day = 0; day < 31; ++day) reply[12 + day] = uint8_t(days[day]);
  reply[43] = 0;
  return send_reply(c, NvCode::kCalendarReply, 44);
}

int handle_keepalive(Connection& c, uint8_t* request) {
  // A nonzero word only stamps last_keepalive with the tick count. A zero word is answered with a
  // keep-alive that carries 1.
  if (get_u32le(nv_payload(request)) != 0) {
    c.last_keepalive = GetTickCount();
    return kHandlerGoOn;
  }
  put_u32le(nv_payload(c.send.get()), 1);
  return send_reply(c, NvCode::kKeepAlive, 4);
}

}  // namespace pinewell

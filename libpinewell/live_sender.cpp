/*
 * Feeds a logged-in connection the live frames of the streams it selected. live_wait registers the
 * connection as a reader of each selected ring of its channel and waits on those rings' wake
 * descriptors together with its socket. live_frame_read then copies the next frame into the send
 * buffer, sound before video, and live_unwatch drops every registration. The rings are used only
 * once the channel's rings are flagged as made, a flag read with acquire ordering.
 */
#include "libpinewell/live_sender.h"

#include "libpinewell/socket_io.h"

namespace pinewell {
namespace {

constexpr int kVideoMain = 1;
constexpr int kVideoSub = 2;
constexpr int kAudioOn = 1;

// Copies the connection's next frame of that ring, read under its client id, into the frame area
// of its send buffer. It returns the length read, or 0 when the channel has no ring of that kind;
// the ring's tick is read and dropped.
int read_ring(Connection& c, int kind, PendingFrame& frame) {
  StreamRing* ring = c.copy->rings()->of_kind(kind);
  if (!ring) return 0;
  uint32_t tick = 0;
  return ring->read(media_frame_data(c.send.get()), kMediaFrameRoom, c.client_id, &tick,
                    &frame.frame_type);
}

ChannelRings* made_rings(const Connection& c) {
  if (!c.copy || !c.copy->rings()->made.load(std::memory_order_acquire)) return nullptr;
  return c.copy->rings();
}

// Ring kinds: 0 is the main video, 1 the sub video, 2 sound; any other kind is never selected.
bool selected(const Connection& c, int kind) {
  switch (kind) {
    case 0: return c.video_select == kVideoMain;
    case 1: return c.video_select == kVideoSub;
    case 2: return c.audio_select == kAudioOn;
    default: return false;
  }
}

constexpr int kRingKinds = 3;

}  // namespace

bool live_wait(Connection& c, int timeout_ms) {
  ChannelRings* rings = made_rings(c);
  int fds[kRingKinds] = {};
  int count = 0;
  // Frames the last send step left (the socket was full, or a request
  // came first) go out once the socket takes data again.
  bool unread = false;
  // Rings that are not selected are unwatched so that their writers stop waking this connection,
  // for example after it switches from main to sub video.
  for (int kind = 0; rings && kind < kRingKinds; ++kind) {
    StreamRing* ring = rings->of_kind(kind);
    if (!ring) continue;
    if (selected(c, kind)) {
      fds[count++] = ring->watch(c.client_id);
      unread = unread || ring->has_unread(c.client_id);
    } else {
      ring->unwatch(c.client_id);
    }
  }
  const bool readable =
      socket_wait_readable_or_woken(c.socket, fds, count, timeout_ms, unread) == 1;
  // Draining the wakes of the selected rings after the wait keeps an already-seen write from
  // ending the next wait at once.
  for (int kind = 0; rings && kind < kRingKinds; ++kind)
    if (StreamRing* ring = rings->of_kind(kind); ring && selected(c, kind))
      ring->drain_wake(c.client_id);
  return readable;
}

void live_unwatch(Connection& c) {
  ChannelRings* rings = made_rings(c);
  for (int kind = 0; rings && kind < kRingKinds; ++kind)
    if (StreamRing* ring = rings->of_kind(kind)) ring->unwatch(c.client_id);
}

PendingFrame live_frame_read(Connection& c, uint32_t now) {
  PendingFrame frame;
  if (!c.copy || !c.copy->rings()->made.load(std::memory_order_acquire)) return frame;
  if (c.audio_select == kAudioOn) {
    frame.length = read_ring(c, 2, frame);
    frame.kind = kMediaKindAudio;
  }
  // Video is read only when no sound frame came, so one call yields at most one frame; with
  // nothing selected the length stays 0.
  if (frame.length <= 0 && (c.video_select == kVideoMain || c.video_select == kVideoSub)) {
    frame.length = read_ring(c, c.video_select == kVideoMain ? 0 : 1, frame);
    frame.kind = kMediaKindVideo;
  }
  frame.timestamp = now;
  return frame;
}

}  // namespace pinewell

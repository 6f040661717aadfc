#include "libpinewell/live_sender.h"

namespace pinewell {
namespace {

constexpr int kVideoMain = 1;
constexpr int kVideoSub = 2;
constexpr int kAudioOn = 1;

int read_ring(Connection& c, int kind, PendingFrame& frame) {
  StreamRing* ring = c.copy->rings()->of_kind(kind);
  if (!ring) return 0;
  uint32_t tick = 0;
  return ring->read(media_frame_data(c.send.get()), kMediaFrameRoom, c.client_id, &tick,
                    &frame.frame_type);
}

}  // namespace

PendingFrame live_frame_read(Connection& c, uint32_t now) {
  PendingFrame frame;
  if (!c.copy || !c.copy->rings()->made.load(std::memory_order_acquire)) return frame;
  if (c.audio_select == kAudioOn) {
    frame.length = read_ring(c, 2, frame);
    frame.kind = kMediaKindAudio;
  }
  if (frame.length <= 0 && (c.video_select == kVideoMain || c.video_select == kVideoSub)) {
    frame.length = read_ring(c, c.video_select == kVideoMain ? 0 : 1, frame);
    frame.kind = kMediaKindVideo;
  }
  frame.timestamp = now;
  return frame;
}

}  // namespace pinewell

#include "libpinewell/history_sender.h"

namespace pinewell {
namespace {

// The program's playback reads pass over frames longer than the room they
// are promised, which is exactly what a MediaFrame has in the send buffer.
static_assert(kMediaFrameRoom == PINEWELL_PLAYBACK_FRAME_CAPACITY);

// Whether the next frame is due; restarts pacing across a gap.
bool frame_due(Connection& c, uint32_t now) {
  int64_t elapsed = int64_t(uint32_t(now - c.history_base_tick));
  if (elapsed >= c.history_due) return true;
  if (c.history_due - elapsed > kHistoryJumpMs) {
    c.history_base_tick = now;
    c.history_base_time = c.history_last_time;
    c.history_due = 0;
  }
  return false;
}

void advance_pacing(Connection& c, uint32_t time) {
  if (!c.history_base_set) {
    c.history_base_time = int32_t(time);
    c.history_base_set = true;
    c.history_due = 1;
  } else {
    c.history_due = int32_t(time) - c.history_base_time;
  }
  c.history_last_time = int32_t(time);
}

}  // namespace

PendingFrame history_frame_read(Connection& c, uint32_t now) {
  PendingFrame frame;
  if (!c.history || !c.history_playing || !frame_due(c, now)) return frame;
  uint8_t* data = media_frame_data(c.send.get());
  int32_t type = -1;
  uint32_t time = 0;
  int length = 0;
  // The buffer has the room the callback is promised; a longer answer is
  // no frame.
  c.copy->call([&](const ChannelRecord& r) { length = r.playback_read(c.history, data, &type, &time); });
  if (length < 0 || length > kMediaFrameRoom) return frame;
  if (type >= 0 && type <= 3) {
    frame.kind = kMediaKindVideo;
    frame.frame_type = type;
  } else if (type == kPlaybackAudio) {
    frame.kind = kMediaKindAudio;
    frame.frame_type = 0;
  } else if (type == kPlaybackEnd) {
    frame.kind = kMediaKindHistoryEnd;
    frame.frame_type = 0;
    if (length < 1) {
      data[0] = 0;
      length = 1;
    }
    c.history_playing = false;
  } else {
    return frame;
  }
  if (length > 0 && type != kPlaybackEnd) advance_pacing(c, time);
  frame.length = length;
  frame.timestamp = time;
  return frame;
}

}  // namespace pinewell

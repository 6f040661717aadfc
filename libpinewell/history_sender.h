// History frames for a connection: the open playback's next frame, paced by
// the recording's own times so that a viewer receives a recording at the
// speed at which it was made.
#pragma once
#include <cstdint>

#include "libpinewell/live_sender.h"

namespace pinewell {

// Frame types a playback read delivers besides video types 0..3.
constexpr int kPlaybackAudio = 10;
constexpr int kPlaybackEnd = 20;

// Pacing starts again when the next frame is due more than this far ahead:
// the recording has a gap, whose far side is sent at once.
constexpr uint32_t kHistoryJumpMs = 3000;

// The next history frame into the send buffer when one is due; no frame
// (length 0) while the connection has no playing history, before the frame
// is due, and for frames of other types. The end of the recording goes out
// as one byte of kind 2 and stops playing.
PendingFrame history_frame_read(Connection& connection, uint32_t now);

}  // namespace pinewell

// Live frames for a connection: the next frame of the streams it selected,
// read from the channel's rings with its own reader into its send buffer.
#pragma once
#include <cstdint>

#include "libpinewell/connection.h"

namespace pinewell {

// A MediaFrame's content placed at media_frame_data of the send buffer.
struct PendingFrame {
  int length = 0;  // 0: no frame
  int kind = 0;
  int frame_type = 0;
  uint32_t timestamp = 0;
};

// Sound first, then the selected video stream. A frame that does not fit in
// the send buffer is passed over by the ring, never cut.
PendingFrame live_frame_read(Connection& connection, uint32_t now);

// Waits up to timeout_ms for the viewer's socket to become readable or for
// a frame of a selected live stream to be written, whichever comes first.
// True when the socket is readable. The connection watches exactly the
// rings it selected; their writers wake it, so a frame goes out as soon as
// it is written instead of at the next turn of the wait.
bool live_wait(Connection& connection, int timeout_ms);
// Stops watching the channel's rings (the connection is closing).
void live_unwatch(Connection& connection);

}  // namespace pinewell

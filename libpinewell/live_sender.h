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

}  // namespace pinewell

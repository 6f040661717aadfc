/*
 * Forwards encoded frames to the remote-access callback for one channel; the table's state is just
 * the channel number.
 */
#include "capture/remote_sink.h"

#include <cstdlib>

#include "libpinewell/pinewell.h"

RemoteSink* remote_sink_create(int channel) {
  auto* table = static_cast<RemoteSink*>(std::calloc(1, sizeof(RemoteSink)));
  // remote_sink_destroy frees only this int; the table itself is left to whoever holds it.
  auto* state = static_cast<int*>(std::calloc(1, sizeof(int)));
  if (!table || !state) {
    std::free(table);
    std::free(state);
    return nullptr;
  }
  *state = channel;
  table->state = state;
  table->push = remote_sink_push;
  table->destroy = remote_sink_destroy;
  return table;
}

int remote_sink_push(void* state, int stream, int frame_type, const uint8_t* data, int length,
                     uint32_t /*time_ms*/) {
  if (!state) return -1;
  int channel = *static_cast<int*>(state);
  switch (stream) {
    case kStreamMain:
    case kStreamSub:
      tarnwick_datacallback(channel, stream, data, length, frame_type);
      break;
    case kStreamAudio:
      tarnwick_datacallback(channel, kStreamAudio, data, length, kFrameAudio);
      break;
    // Frames of any other stream are dropped, and the push still answers 0.
    default:
      break;
  }
  return 0;
}

int remote_sink_destroy(void* state) {
  std::free(state);
  return 0;
}

// The taker of encoded frames that hands them to the remote-access library,
// which copies each one into its live ring for the channel's viewers.
#pragma once
#include <cstdint>

#include "capture/ops_object.h"

// A RemoteSink for the channel (its state is the channel number), or null.
RemoteSink* remote_sink_create(int channel);
// Main and sub video go on with their frame type, sound with type 10; the
// time stamp stays here (the library stamps frames with its own tick).
int remote_sink_push(void* state, int stream, int frame_type, const uint8_t* data, int length,
                     uint32_t time_ms);
int remote_sink_destroy(void* state);

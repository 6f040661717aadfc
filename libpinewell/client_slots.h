// The five client slots of each channel and the kick flags through which
// one connection asks another to end.
#pragma once

#include "libpinewell/command_server.h"

namespace pinewell {

// Asks the connection that owns the channel's current history playback to
// end and waits up to 2 s for its slot to come free. Returns the owner's
// client id; -1 when it did not leave in time or the channel is outside
// 0..127; -2 a bad owner id; -3 no history playback open.
int slot_evict_history_owner(CommandServer& server, ChannelCopy& copy, int channel);

}  // namespace pinewell

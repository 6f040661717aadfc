// The five client slots of each channel and the kick flags through which
// one connection asks another to end.
#pragma once

#include "libpinewell/command_server.h"

namespace pinewell {

// Channels outside 0..127 have no slots: every function below answers -1
// for them before it touches a table.

// The lowest free client id of the channel, now taken (its kick entry
// cleared), or -1 when all five are in use.
int slot_take(CommandServer& server, int channel);
// As slot_take; when the channel is full, asks the next victim (chosen
// round robin by a counter shared by all channels) to leave and takes its
// slot once it did, waiting up to 2 s. -1 when it did not leave in time
// (its kick entry stays set, so it still ends at its next turn).
int slot_force(CommandServer& server, int channel);
// Frees the connection's slot, if it holds one.
void slot_release(CommandServer& server, int client_id, int channel);

// Asks the connection that owns the channel's current history playback to
// end and waits up to 2 s for its slot to come free. Returns the owner's
// client id; -1 when it did not leave in time or the channel is outside
// 0..127; -2 a bad owner id; -3 no history playback open.
int slot_evict_history_owner(CommandServer& server, ChannelCopy& copy, int channel);

}  // namespace pinewell

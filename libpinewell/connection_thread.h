// The thread of each accepted command connection, from the socket's accept
// to its close. The library registers connection_create as the server's
// connection factory when it is loaded.
#pragma once
#include <memory>

#include "libpinewell/command_server.h"

namespace pinewell {

struct Connection;

// Makes the connection of an accepted socket and starts its thread, which
// then owns the socket. False (the caller closes the socket) when the
// server takes no more connections from the socket's source (see
// CommandServer::connection_enter) or the connection cannot be made.
bool connection_create(const std::shared_ptr<CommandServer>& server, int socket);

// Whether the connection is to end now: its channel stops, its kick flag is
// set, the server stops (before its login) or its login deadline passed.
bool connection_must_leave(const Connection& connection);

// A frame must be in whole within this of its first byte (and one sent to
// the viewer must have gone out whole within this of its start), and a
// connection must have sent its login within this of its accept.
constexpr int kFrameDeadlineMs = 15000;
constexpr int kLoginDeadlineMs = 15000;
// Test seam: other deadlines (0 restores these).
void set_connection_deadlines_ms(int frame_ms, int login_ms);

}  // namespace pinewell

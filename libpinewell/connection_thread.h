// The thread of each accepted command connection, from the socket's accept
// to its close. The library registers connection_create as the server's
// connection factory when it is loaded.
#pragma once
#include <memory>

#include "libpinewell/command_server.h"

namespace pinewell {

// Makes the connection of an accepted socket and starts its thread, which
// then owns the socket. False (the caller closes the socket) when 500
// connections exist or the connection cannot be made.
bool connection_create(const std::shared_ptr<CommandServer>& server, int socket);

}  // namespace pinewell

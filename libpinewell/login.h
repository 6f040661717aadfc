// The login of a command connection (request 65): the device identifier,
// the password block, the check of the login type (the server's password
// check, or the rendezvous server's login check for remote logins), a
// client slot of the channel and the reply 66.
#pragma once
#include <cstdint>

#include "libpinewell/connection.h"

namespace pinewell {

// Results in the login reply.
constexpr int kLoginAccepted = 0;
constexpr int kLoginWrongIdentity = 1;  // wrong identifier, channel not registered or stopping
constexpr int kLoginWrongPassword = 2;
constexpr int kLoginNoSlot = 3;
constexpr int kLoginRemoteRefused = 4;

// The handler of 65. A connection that is already logged in ignores it.
// Either way the password block is wiped from the request once read.
int handle_login(Connection& connection, uint8_t* request);

}  // namespace pinewell

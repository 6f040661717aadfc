// The two one-shot exchanges with the rendezvous server: the login check
// for viewers that log in through it (login types 1 and 2) and the update
// check. Each asks on a socket of its own and takes only the answer that the
// server alone can give (server_question.h); neither waits more than 2 s.
#pragma once
#include <cstdint>
#include <string>

#include "libpinewell/udp_socket.h"

namespace pinewell {

constexpr int kCheckAccepted = 0;
constexpr int kCheckNoAnswer = -1;
constexpr int kCheckRefused = -2;

constexpr int kLoginCheckKindNoPassword = 0;
constexpr int kLoginCheckKindPassword = 2;

constexpr int kUpdateUrlRoom = 256;

// Asks whether a viewer may log in: `text` is the identifier (and channel),
// kind 0 without a password, 2 with one. 0 accepted, -2 refused, -1 no
// answer. Anything odd heard meanwhile refuses the check (-2).
int rendezvous_login_check(const char* text, int kind, const char* password);

// The same, asked of the server at `server`.
int rendezvous_login_check_at(Endpoint server, const char* text, int kind, const char* password);

// The check text of a login: the identifier for channel 0, else
// "identifier:ccc".
std::string login_check_text(const char* uid, int channel);

// The remote check of a login of type 1 (no password) or 2 (with the
// password), as the command connection's login asks it: 0 accepted, else
// refused or unanswered.
int remote_login_check(const char* uid, int channel, int login_type, const char* password);

// Asks whether a newer version than `version` of `model` (16 bytes, as in
// the ModelBlock) exists: 1 yes and `url` (kUpdateUrlRoom bytes) filled,
// 0 no, -2 any other answer, -1 no answer.
int rendezvous_update_check(const char model[16], uint32_t version, char* url);

// The same, asked of the server at `server`.
int rendezvous_update_check_at(Endpoint server, const char model[16], uint32_t version, char* url);

// The update check for the model of the channel registered last.
int firmware_check(char* url);

}  // namespace pinewell

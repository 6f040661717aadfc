// The command protocol's request handlers. Each takes the connection, the
// received frame (in the connection's receive buffer, which it may change in
// place) and builds its reply, if any, in the connection's send buffer.
#pragma once
#include <cstdint>

#include "libpinewell/connection.h"
#include "libpinewell/nv_frame.h"

namespace pinewell {

constexpr int kHandlerGoOn = 0;
constexpr int kHandlerCloseNow = -1;
constexpr int kHandlerCloseAfterGrace = -2;

using NvHandler = int (*)(Connection& connection, uint8_t* request);

// The handler of a code, or null: a well-formed frame with such a code is
// read and ignored.
NvHandler nv_handler(int code);
// Runs the handler of the frame in the connection's receive buffer; codes
// without one give kHandlerGoOn.
int nv_dispatch(Connection& connection);

// Sends the send buffer's payload of `length` bytes as a frame of `code`:
// kHandlerGoOn, or kHandlerCloseNow when it could not be sent whole.
int send_reply(Connection& connection, NvCode code, uint32_t length);

int handle_play_stop(Connection& connection, uint8_t* request);          // 67
int handle_calendar_request(Connection& connection, uint8_t* request);   // 73
int handle_history_open(Connection& connection, uint8_t* request);       // 74
int handle_snapshot_list_open(Connection& connection, uint8_t* request); // 76
int handle_control(Connection& connection, uint8_t* request);            // 77
int handle_snapshot_times(Connection& connection, uint8_t* request);     // 78
int handle_snapshot_read(Connection& connection, uint8_t* request);      // 79
int handle_keepalive(Connection& connection, uint8_t* request);          // 81
int handle_get_items(Connection& connection, uint8_t* request);          // 82
int handle_set_items(Connection& connection, uint8_t* request);          // 83

// Closing what a connection holds open, also when it ends.
void history_close(Connection& connection);
void snapshot_list_close(Connection& connection);

// Starts pacing history frames afresh from now.
void history_restart_pacing(Connection& connection);

}  // namespace pinewell

/*
 * Maps request codes to their handlers in a 256-entry table built at compile time, and runs the
 * handler for the code of a connection's received frame. A code outside 0..255, or one with no
 * entry, gets no handler, and dispatch reads and ignores such a frame. send_reply fills the header
 * for a reply whose payload a handler has already written into the send buffer, then sends the
 * whole frame.
 */
#include <array>

#include "libpinewell/command_handlers.h"
#include "libpinewell/login.h"
#include "libpinewell/nv_io.h"

namespace pinewell {
namespace {

// The requests; the login (65) is the only one a connection runs before it
// has logged in, and one that has ignores it.
constexpr std::array<NvHandler, 256> handlers = [] {
  // Entries left unset stay null, and nv_handler returns that null for codes nobody handles.
  std::array<NvHandler, 256> table{};
  table[size_t(NvCode::kLogin)] = handle_login;
  table[size_t(NvCode::kPlayStop)] = handle_play_stop;
  table[size_t(NvCode::kCalendarRequest)] = handle_calendar_request;
  table[size_t(NvCode::kHistoryOpen)] = handle_history_open;
  table[size_t(NvCode::kSnapshotListOpen)] = handle_snapshot_list_open;
  table[size_t(NvCode::kControl)] = handle_control;
  table[size_t(NvCode::kSnapshotTimes)] = handle_snapshot_times;
  table[size_t(NvCode::kSnapshotRead)] = handle_snapshot_read;
  table[size_t(NvCode::kKeepAlive)] = handle_keepalive;
  table[size_t(NvCode::kGetItems)] = handle_get_items;
  table[size_t(NvCode::kSetItems)] = handle_set_items;
  return table;
}();

}  // namespace

NvHandler nv_handler(int code) {
  // A negative or too large code, such as 300, gives null instead of indexing past the table.
  return code >= 0 && code < 256 ? handlers[size_t(code)] : nullptr;
}

int nv_dispatch(Connection& connection) {
  NvHandler handler = nv_handler(nv_code(connection.receive.get()));
  return handler ? handler(connection, connection.receive.get()) : kHandlerGoOn;
}

int send_reply(Connection& connection, NvCode code, uint32_t length) {
  int total = nv_fill(connection.send.get(), code, length);
  // A send that puts out anything short of the whole frame makes the handler close the connection
  // at once.
  return nv_send_all(connection.socket, connection.send.get(), total, connection.send_limits) ==
                 total
             ? kHandlerGoOn
             : kHandlerCloseNow;
}

}  // namespace pinewell

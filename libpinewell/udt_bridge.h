// UDT bridges: a viewer outside the LAN speaks UDT (reliable streams over
// UDP) to the device, and a bridge thread joins that UDT connection to a
// plain TCP connection to the device's own command port, so the command
// protocol runs unchanged. Each bridge owns a UDP socket on an ephemeral
// port of 127.0.0.1; the rendezvous thread carries the viewer's datagrams
// between the outside and that port.
//
// A bridge is started and stopped by the rendezvous thread, which owns the
// session side of the record; the bridge thread owns its sockets and frees
// the record once its owner has let go of it (the stop flag).
#pragma once
#include <cstdint>

#include "libpinewell/bridge_connections.h"

namespace pinewell {

constexpr int kMaxBridges = 21;
constexpr int kBridgeBufferBytes = 66560;
constexpr int kBridgeSocketBuffer = 0x20000;
constexpr int kBridgeSegmentSize = 1400;
constexpr int kBridgeSendTimeoutMs = 10000;
constexpr int kBridgeListenWaitMs = 6000;
constexpr int kBridgePumpWaitMs = 1000;
constexpr int kBridgeStopPollMs = 200;

struct BridgeRecord;

// Starts a bridge unless `limit` bridges already run. Returns its local UDP
// port (network order) and sets *record, or returns 0. The bridge's TCP
// connection is known to the command server by `origin` while it lasts.
uint16_t bridge_start(BridgeRecord** record, int limit, const BridgeOrigin& origin);
// Asks the bridge to end and lets go of it; the thread frees the record.
void bridge_stop(BridgeRecord* record);
// True once the bridge's connection has ended (or never came).
bool bridge_finished(const BridgeRecord* record);

// Makes a UDP socket ready to be handed over to UDT (bind2): moved to a
// descriptor number in the top quarter of the process's range, where no
// other socket is opened (the lowest free number is), taking the numbers
// there in turn. UDT closes a channel's socket before its receiving thread
// has stopped reading it: a socket opened meanwhile under the same number
// would be read by that thread, which then blocks (and with it every UDT
// socket of the process, behind UDT's own lock) until a datagram comes, or
// takes another connection's data. Returns the moved socket (the original
// is closed), or -1 when the room is full (the original stays open).
int udt_channel_socket(int udp_socket);

// A chunk for the viewer must have gone out whole within the deadline of a
// frame on a command connection. Test seam: another deadline (0 restores).
void set_bridge_chunk_deadline_ms(int ms);

// The TCP port on 127.0.0.1 every bridge connects to: the running command
// server's, whatever port a peer asked for.
int bridge_target_port();

}  // namespace pinewell

// Datagrams from any sender into the rendezvous client: the datagram check,
// the sender rules, every handler (registration, list and heartbeat
// answers, NAT test answers, LAN searches) and the state steps between
// them, under a clock the input moves.
//
// Input: records {selector, u16 tick step, u16 length, bytes}. The selector's
// low three bits pick the sender (the rendezvous host, the list server, the
// NAT peer, a bridge on 127.0.0.1, a LAN viewer, an internet host, an
// address taken from the bytes, or no datagram at all); bit 3 wraps the
// bytes into a well-formed datagram of the code in their first byte.
//
// What must hold: every datagram the device sends passes the check, goes to
// a known address, and LAN replies go only to local senders; session
// requests reach their handler only from the rendezvous server.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libpinewell/channel_directory.h"
#include "libpinewell/lan_search.h"
#include "libpinewell/rendezvous_client.h"
#include "libpinewell/server_log.h"

using namespace pinewell;

namespace {

Endpoint endpoint(uint32_t host_order_ip, int port) {
  return endpoint_from_host_order(host_order_ip, port);
}

const Endpoint kHost = endpoint(0x7F000002, 6000);        // 127.0.0.2
const Endpoint kServer = endpoint(0x7F000002, 7001);
const Endpoint kStun = endpoint(0x7F000003, 7002);        // 127.0.0.3
const Endpoint kLanViewer = endpoint(0xC0A80114, 5555);   // 192.168.1.20
const Endpoint kInternet = endpoint(0xCB007105, 5555);    // 203.0.113.5

std::vector<Subnet> fixed_subnets() {
  return {{htonl(0x7F000000), htonl(0xFF000000)}, {htonl(0xC0A80100), htonl(0xFFFFFF00)}};
}

void session_request(RendezvousClient& client, const uint8_t*, int, Endpoint from, uint32_t) {
  bool from_server = from.ip == kHost.ip || (client.server.ip != 0 && from.ip == client.server.ip);
  if (!from_server) __builtin_trap();
}

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  set_server_log_sink([](std::string_view) {});
  set_subnet_lister(fixed_subnets);
  rendezvous_set_handler(RdvCode::kSessionRequest, session_request);
  ModelBlock model{};
  std::strcpy(model.model, "PCCAM");
  model.device_type = 98;
  directory_register(0, "hall", model);
  directory_register(5, "front door", model);
}

bool local(Endpoint to) { return lan_source_allowed(to.ip, 0); }

void check_sent(const uint8_t* datagram, int bytes, Endpoint to) {
  int code = rdv_check(datagram, bytes);
  if (code < 0 || !to.known()) __builtin_trap();
  if (code == int(RdvCode::kLanSearchReply) && !local(to)) __builtin_trap();
}

// The datagram a record stands for.
std::vector<uint8_t> datagram_of(const uint8_t* bytes, size_t length, bool wrap) {
  if (!wrap || length == 0) return std::vector<uint8_t>(bytes, bytes + length);
  int code = bytes[0];
  std::vector<uint8_t> payload(bytes + 1, bytes + length);
  int fixed = rdv_fixed_length(code);
  if (fixed >= 0) payload.resize(size_t(fixed));
  payload.resize(std::min<size_t>(payload.size(), kRdvMaxPayload));
  std::vector<uint8_t> datagram(kRdvHeaderSize + payload.size());
  rdv_fill(datagram.data(), RdvCode(code), int(payload.size()));
  std::copy(payload.begin(), payload.end(), datagram.begin() + kRdvHeaderSize);
  return datagram;
}

Endpoint sender_of(int selector, const RendezvousClient& client, const uint8_t* bytes,
                   size_t length) {
  switch (selector & 7) {
    case 0:
      return kHost;
    case 1:
      return client.server.known() ? client.server : kServer;
    case 2:
      return kStun;
    case 3:
      return endpoint(0x7F000001, 40000 + selector);
    case 4:
      return kLanViewer;
    case 5:
      return kInternet;
    default: {
      Endpoint e;
      if (length >= 6) {
        std::memcpy(&e.ip, bytes + length - 6, 4);
        std::memcpy(&e.port, bytes + length - 2, 2);
      }
      return e;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_once();
  rdv_check(data, long(size));

  RendezvousSettings settings;
  settings.uid = "P0123456789AB";
  settings.server_name = "servername";
  settings.local_port = htons(6010);
  settings.host = HostRecord::make("127.0.0.2");
  settings.rendezvous_port = kHost.port;
  RendezvousClient client(settings, [](const uint8_t* d, int n, Endpoint to) {
    check_sent(d, n, to);
    return true;
  });

  uint32_t now = 1000;
  size_t at = 0;
  while (at + 5 <= size) {
    int selector = data[at];
    now += uint32_t(data[at + 1] | data[at + 2] << 8) * 16u;
    size_t length = std::min<size_t>(size_t(data[at + 3] | data[at + 4] << 8), size - at - 5);
    const uint8_t* bytes = data + at + 5;
    at += 5 + length;

    client.send_step(now);
    if ((selector & 7) != 7) {
      std::vector<uint8_t> datagram = datagram_of(bytes, length, selector & 8);
      if (datagram.size() > size_t(kRdvBufferSize)) datagram.resize(kRdvBufferSize);
      client.receive(datagram.data(), int(datagram.size()), sender_of(selector, client, bytes, length),
                     now);
    }
    client.peer_step(now);
    client.heartbeat_step(now);
    client.offline_step(now);
  }
  return 0;
}

// Peer sessions and the relay role driven by hand: datagrams and ticks go
// in, what the device sends is captured with its destination, and bridges
// are counted by a stand-in (real UDT bridges only where their limits are
// tested).
#include "libpinewell/peer_session.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <udt/udt.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "libpinewell/lan_search.h"
#include "libpinewell/relay_pair.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "libpinewell/udt_bridge.h"
#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

// One datagram the client tried to send: for a destination off loopback, code is byte 4 of the
// datagram and payload is what follows its 8-byte header; for a loopback destination the bytes are
// kept whole.
struct Sent {
  int code = -1;  // -1: unwrapped bytes for a bridge
  Bytes payload;
  Endpoint to;
};

// Bridges as the sessions see them: a port per start, a record of stops and
// of the ports whose connection has ended.
struct StandInBridges {
  // Each kStart hands out this port and moves it on, so a test's first bridge gets 41000, its
  // second 41001, and so on.
  int next_port = 41000;
  int starts = 0;
  std::vector<uint16_t> stopped;
  // Ports a test adds here make kFinished answer 1 for a session holding that port, so the next
  // machine tick can end the session.
  std::set<uint16_t> finished;
  // When set, kStart returns 0 without counting a start; the address probe at the end of
  // AddressProbesGetAFewBridgesPerSource then creates no session.
  bool refuse = false;
};
// A single global, because set_bridge_callback takes a plain function; SetUp replaces it with a
// fresh value before each test.
StandInBridges bridges;

// Ports go back in network byte order (htons), as sessions keep bridge_port, so tests compare it
// directly inside Endpoint{loopback_ip(), bridge_port}. kStop records only a nonzero port, so a
// session without a bridge leaves stopped unchanged.
int stand_in_bridge(PeerSession& s, BridgeOp op) {
  switch (op) {
    case BridgeOp::kStart:
      if (bridges.refuse) return 0;
      ++bridges.starts;
      return htons(uint16_t(bridges.next_port++));
    case BridgeOp::kStop:
      if (s.bridge_port) bridges.stopped.push_back(s.bridge_port);
      return 0;
    case BridgeOp::kFinished:
      return bridges.finished.count(s.bridge_port) ? 1 : 0;
  }
  return 0;
}

// Sessions the rendezvous server sets up lead to the internet: their
// viewers and relays stand on documentation networks.
const Endpoint kViewer = loopback_endpoint("198.51.100.5", 5005);
const Endpoint kRelay = loopback_endpoint("198.51.100.6", 5006);
// Sends from here test that every path checks the sender against the session's own viewer or
// relay.
const Endpoint kStranger = loopback_endpoint("203.0.113.9", 5009);

// The defaults put viewer and relay on documentation networks, so the request passes the internet
// check unless a test passes other endpoints; the trailing 7 is passed through unchanged.
Bytes session_request(uint32_t id, int mode, uint16_t target = 0, Endpoint viewer = kViewer,
                      Endpoint relay = kRelay) {
  return session_request_payload(id, viewer, relay, mode, target, 7);
}

// Eight bytes: the id through put_u32, then 0, 0, the kind, 0. For example, probe(77, 1) is 77's
// four bytes followed by 0 0 1 0.
Bytes probe(uint32_t id, int kind) {
  Bytes p;
  put_u32(p, id);
  p.insert(p.end(), {0, 0, uint8_t(kind), 0});
  return p;
}

// The id followed by zeros up to size; u32_payload(5, 8) is the 8-byte relay-ready payload for
// session 5.
Bytes u32_payload(uint32_t v, size_t size = 4) {
  Bytes p;
  put_u32(p, v);
  p.resize(size, 0);
  return p;
}

// The relay framing: id in bytes 0..3, leg in byte 4, zeros in 5..7, then the data. relayed(5,
// kLegDelivered, {1, 2, 3}) is 11 bytes.
Bytes relayed(uint32_t id, int leg, const Bytes& data) {
  Bytes p = u32_payload(id, 8);
  p[4] = uint8_t(leg);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

class PeerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global is reset before the callback is installed, so counts and ports never carry over
    // from an earlier test.
    bridges = StandInBridges();
    set_bridge_callback(stand_in_bridge);
    // The sink takes the lock because real bridges in the later tests write log lines from their
    // own threads while the test reads logs_.
    set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(log_lock_);
      logs_.emplace_back(line);
    });
  }
  void TearDown() override {
    // Sessions are released while the bridge callback is still installed; only then are the hooks
    // cleared.
    sessions_.release();
    set_bridge_callback(nullptr);
    set_subnet_lister(nullptr);
    set_server_log_sink(nullptr);
  }

  void request(const Bytes& payload, uint32_t now) {
    sessions_.on_session_request(client_, payload.data(), loopback_endpoint("127.0.0.2", 6000),
                                 now);
  }
  void probe_from(Endpoint from, uint32_t id, int kind, uint32_t now) {
    Bytes p = probe(id, kind);
    sessions_.on_probe(client_, p.data(), from, now);
  }
  // Hands back everything captured so far and empties the list, so each check sees only what the
  // previous step caused.
  std::vector<Sent> take() { return std::exchange(sent_, {}); }
  bool logged(const std::string& line) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return std::find(logs_.begin(), logs_.end(), line) != logs_.end();
  }
  // rfind(prefix, 0) matches only at the start of a line, so this counts the lines that begin with
  // prefix.
  int logged_prefix(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return int(std::count_if(logs_.begin(), logs_.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // Polls every 10 ms for up to 3 s, then reports whether every bridge thread has ended.
  bool wait_no_bridges() {
    for (int waited = 0; waited < 3000 && running_bridges() > 0; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return running_bridges() == 0;
  }
  const PeerSession* session(uint32_t id) const {
    for (const PeerSession& s : sessions_.sessions())
      if (s.id == id) return &s;
    return nullptr;
  }

  std::vector<Sent> sent_;
  std::mutex log_lock_;
  std::vector<std::string> logs_;
  // Sorts each send by destination. Traffic to loopback goes to a bridge unwrapped. Anything else
  // carries the 8-byte header. It always reports success, so the sessions never take a resend
  // path.
  RendezvousClient client_{RendezvousSettings{}, [this](const uint8_t* d, int bytes, Endpoint to) {
                             bool wrapped = to.ip != loopback_ip();
                             sent_.push_back(wrapped ? Sent{d[4], Bytes(d + 8, d + bytes), to}
                                                     : Sent{-1, Bytes(d, d + bytes), to});
                             return true;
                           }};
  PeerSessions sessions_;
};

TEST_F(PeerSessionTest, UnansweredProbesThenTheRelayThenNothing) {
  request(session_request(77, 0, 22), 1000);
  std::vector<Sent> first = take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].code, 83);
  EXPECT_EQ(first[0].payload, probe(77, 1));
  EXPECT_EQ(first[0].to, kViewer);

  // Second probe 0.9 s after the first, third 1.8 s after that, the relay
  // 3.6 s later, and the session is gone 4.9 s after asking the relay.
  struct Step {
    uint32_t now;
    int code;  // 0: nothing sent
  } steps[] = {{1900, 0}, {1901, 83}, {3701, 0}, {3702, 83}, {7302, 0}, {7303, 84}, {12203, 0}};
  // Each pair of steps checks one millisecond before a deadline and the deadline itself. A timer
  // fires only once the elapsed time exceeds its interval: 1901 − 1000 = 901 > 900 sends, while
  // 1900 stays silent. Likewise 3702 − 1901 = 1801 and 7303 − 3702 = 3601.
  for (const Step& step : steps) {
    sessions_.machine(client_, step.now);
    std::vector<Sent> sent = take();
    if (step.code == 0) {
      EXPECT_TRUE(sent.empty()) << step.now;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << step.now;
    EXPECT_EQ(sent[0].code, step.code);
    EXPECT_EQ(sent[0].to, step.code == 84 ? kRelay : kViewer);
    if (step.code == 84) {
      EXPECT_EQ(sent[0].payload, u32_payload(77));
    }
  }
  ASSERT_NE(session(77), nullptr);
  // 12204 − 7303 = 4901 ms after the relay request, one past the 4900 at which the session still
  // stood.
  sessions_.machine(client_, 12204);
  EXPECT_EQ(session(77), nullptr);
  EXPECT_EQ(bridges.starts, 0);
}

TEST_F(PeerSessionTest, RelayOnlySessionAsksTheRelayAtOnceAndNeverProbes) {
  request(session_request(5, kModeRelayOnly), 1000);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 84);
  EXPECT_EQ(sent[0].to, kRelay);

  // The relay is ready: only the session's relay may say so.
  Bytes ready = u32_payload(5, 8);
  // The right payload from the wrong sender leaves the session waiting; only kRelay moves it to
  // kSessionTurn with a bridge.
  sessions_.on_relay_ready(client_, ready.data(), kStranger, 1100);
  EXPECT_EQ(session(5)->state, kSessionRelayWait);
  sessions_.on_relay_ready(client_, ready.data(), kRelay, 1100);
  ASSERT_EQ(session(5)->state, kSessionTurn);
  uint16_t bridge_port = session(5)->bridge_port;
  ASSERT_NE(bridge_port, 0);

  // Relayed data reaches the bridge only from the relay, without its header.
  Bytes in = relayed(5, kLegDelivered, {1, 2, 3});
  sessions_.on_delivered_data(client_, in.data(), int(in.size()), kStranger, 1200);
  EXPECT_TRUE(take().empty());
  // The 8-byte relay header is stripped, and the remaining bytes go raw to the bridge's loopback
  // port.
  sessions_.on_delivered_data(client_, in.data(), int(in.size()), kRelay, 1200);
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, -1);
  EXPECT_EQ(sent[0].payload, (Bytes{1, 2, 3}));
  EXPECT_EQ(sent[0].to, (Endpoint{loopback_ip(), bridge_port}));

  // The bridge's answer goes to the relay as leg 1 (to u).
  uint8_t out[] = {9, 8};
  // The source must be the session's bridge endpoint; the answer is framed again for the relay,
  // with code 66 and leg kLegToU.
  sessions_.forward_local(client_, out, 2, Endpoint{loopback_ip(), bridge_port});
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 66);
  EXPECT_EQ(sent[0].payload, relayed(5, kLegToU, {9, 8}));
  EXPECT_EQ(sent[0].to, kRelay);

  bridges.finished.insert(bridge_port);
  sessions_.machine(client_, 1300);
  EXPECT_EQ(session(5), nullptr);
  EXPECT_TRUE(logged("check close turn session\n"));
}

TEST_F(PeerSessionTest, ViewerProbeStartsAPingSessionOnceIn8Seconds) {
  request(session_request(9, 0), 1000);
  take();
  // Neither an unknown id nor id 0 finds a session, so nothing is answered and no bridge starts.
  probe_from(kStranger, 10, kProbeById, 1100);  // no such session
  probe_from(kStranger, 0, kProbeById, 1100);   // id 0 names none
  EXPECT_TRUE(take().empty());

  // 2000 − 1000 > 900, so this tick sends the second probe; take() discards it.
  sessions_.machine(client_, 2000);  // second probe
  take();
  probe_from(kViewer, 9, kProbeById, 2100);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, probe(9, kProbeAnswer));
  EXPECT_EQ(sent[0].to, kViewer);
  EXPECT_EQ(session(9)->state, kSessionPing);
  EXPECT_EQ(bridges.starts, 1);

  // 10099 is 7999 ms after the probe at 2100, so it is ignored. At 10100, exactly 8000 ms, it is
  // answered, and the old bridge is stopped before a new one starts.
  probe_from(kViewer, 9, kProbeById, 10099);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(bridges.starts, 1);
  probe_from(kViewer, 9, kProbeById, 10100);
  EXPECT_EQ(take().size(), 1u);
  EXPECT_EQ(bridges.starts, 2);
  EXPECT_EQ(bridges.stopped.size(), 1u);

  // Direct data: only from the viewer, to the bridge unchanged, and back.
  uint16_t bridge_port = session(9)->bridge_port;
  Bytes data(1400, 0x5a);
  sessions_.on_direct_data(client_, data.data(), int(data.size()), kStranger, 10200);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(logged("error addr\n"));
  sessions_.on_direct_data(client_, data.data(), int(data.size()), kViewer, 10200);
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, data);
  EXPECT_EQ(sent[0].to, (Endpoint{loopback_ip(), bridge_port}));

  // 1473 bytes are refused and logged; 1472 bytes are the largest that go to the viewer, as code
  // 65.
  Bytes out(1473, 1);
  sessions_.forward_local(client_, out.data(), 1473, Endpoint{loopback_ip(), bridge_port});
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(logged("message too long\n"));
  sessions_.forward_local(client_, out.data(), 1472, Endpoint{loopback_ip(), bridge_port});
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 65);
  EXPECT_EQ(sent[0].payload, Bytes(1472, 1));
  EXPECT_EQ(sent[0].to, kViewer);
  // A loopback source that is not this session's bridge port matches no session, so nothing is
  // sent.
  sessions_.forward_local(client_, out.data(), 10, Endpoint{loopback_ip(), htons(1)});
  EXPECT_TRUE(take().empty());

  // Quiet for 60 s: removed, even with its bridge still running.
  sessions_.machine(client_, 10200 + 60000);
  EXPECT_NE(session(9), nullptr);
  sessions_.machine(client_, 10200 + 60001);
  EXPECT_EQ(session(9), nullptr);
  EXPECT_TRUE(logged("timeout ping session\n"));
  EXPECT_EQ(bridges.stopped.back(), bridge_port);
}

// Anyone on the LAN can send a session request in the server's name; a
// session towards the device's own network would carry the sender's own
// logins as ones the server vouches for. Such sessions are refused, and a
// prober there cannot take a session over.
TEST_F(PeerSessionTest, SessionsTowardsTheLanAreRefused) {
  // The device sits on 203.0.113.0/24.
  set_subnet_lister([] { return std::vector<Subnet>{{htonl(0xCB007100), htonl(0xFFFFFF00)}}; });
  struct Case {
    const char* viewer;
    const char* relay;
    bool taken;
  } cases[] = {
      {"10.1.2.3", "198.51.100.6", false},        {"172.16.0.9", "198.51.100.6", false},
      {"192.168.1.20", "198.51.100.6", false},    {"127.0.0.5", "198.51.100.6", false},
      {"169.254.3.4", "198.51.100.6", false},     {"100.64.0.1", "198.51.100.6", false},
      {"100.127.255.254", "198.51.100.6", false}, {"203.0.113.77", "198.51.100.6", false},
      {"0.1.2.3", "198.51.100.6", false},         {"224.0.0.1", "198.51.100.6", false},
      {"198.51.100.5", "192.168.1.1", false},     {"198.51.100.5", "203.0.113.1", false},
      {"100.128.0.1", "198.51.100.6", true},      {"172.32.0.1", "198.51.100.6", true},
      {"198.51.100.5", "198.51.100.6", true},     {"198.51.100.5", "0.0.0.0", true},
  };
  // Ids start at 501, so the first case's refusal is the logged "session 501" line.
  uint32_t id = 500;
  for (const Case& c : cases) {
    request(session_request(++id, 0, 0, loopback_endpoint(c.viewer, 4000),
                            loopback_endpoint(c.relay, 4001)),
            1000);
    EXPECT_EQ(session(id) != nullptr, c.taken) << c.viewer << " via " << c.relay;
    // A taken session sends exactly one datagram, its first probe; a refused one sends nothing.
    EXPECT_EQ(take().size(), c.taken ? 1u : 0u) << c.viewer << " via " << c.relay;
  }
  EXPECT_EQ(logged_prefix("session "), 12);
  EXPECT_TRUE(logged("session 501 refused: viewer 10.1.2.3 or relay 198.51.100.6 is not on the "
                     "internet\n"));

  // A probe naming a session from the LAN does not become its viewer.
  request(session_request(600, 0), 1000);
  take();
  // One prober is on a private network, the other on the device's own subnet from the lister;
  // neither replaces the session's peer.
  probe_from(loopback_endpoint("192.168.1.66", 5000), 600, kProbeById, 1100);
  probe_from(loopback_endpoint("203.0.113.66", 5000), 600, kProbeById, 1100);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(session(600)->peer, kViewer);
  EXPECT_EQ(bridges.starts, 0);
}

TEST_F(PeerSessionTest, AddressProbesGetAFewBridgesPerSource) {
  Endpoint a1 = loopback_endpoint("127.0.0.9", 1001), a2 = loopback_endpoint("127.0.0.9", 1002),
           a3 = loopback_endpoint("127.0.0.9", 1003), b = loopback_endpoint("127.0.0.10", 1001);
  // a1, a2 and a3 share one IP, and b has another. Only a1, a2 and b are answered, so each source
  // address gets at most two bridges.
  for (Endpoint from : {a1, a2, a3, b}) probe_from(from, 3, kProbeByAddress, 1000);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 3u) << "the third from one address gets nothing";
  EXPECT_EQ(sent[0].payload, probe(3, kProbeByAddressAnswer));
  EXPECT_EQ(sent[0].to, a1);
  EXPECT_EQ(sent[2].to, b);
  EXPECT_EQ(bridges.starts, 3);
  for (const PeerSession& s : sessions_.sessions()) {
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.state, kSessionPing);
  }

  // Again within 8 s: ignored; later: answered twice, with a fresh bridge
  // in the same session.
  probe_from(a1, 4, kProbeByAddress, 8999);
  EXPECT_TRUE(take().empty());
  probe_from(a1, 4, kProbeByAddress, 9000);
  sent = take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].payload, probe(4, kProbeByAddressAnswer));
  EXPECT_EQ(sessions_.sessions().size(), 3u);
  EXPECT_EQ(bridges.starts, 4);

  // No bridge, no session.
  bridges.refuse = true;
  probe_from(loopback_endpoint("127.0.0.11", 1), 5, kProbeByAddress, 9100);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(sessions_.sessions().size(), 3u);
}

TEST_F(PeerSessionTest, RelayRolePassesDataOnlyBetweenThePairsEndpoints) {
  RelayPair pair;
  Endpoint t = loopback_endpoint("127.0.0.10", 1000), u = loopback_endpoint("127.0.0.12", 1000);
  // Only the t side is known, so the pair sends nothing and refuses data until u registers.
  pair.on_request(client_, true, 21, t, 1000);
  EXPECT_TRUE(take().empty());
  Bytes early = relayed(21, kLegToU, {1});
  pair.on_data(client_, early.data(), int(early.size()), t, 1000);
  EXPECT_TRUE(take().empty()) << "u is not known yet";
  EXPECT_FALSE(pair.relaying(1000));

  // Registering u notifies both ends with code 86 and the id padded to 8 bytes; t is notified
  // first.
  pair.on_request(client_, false, 21, u, 1100);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 86);
  EXPECT_EQ(sent[0].payload, u32_payload(21, 8));
  EXPECT_EQ(sent[0].to, t);
  EXPECT_EQ(sent[1].to, u);
  EXPECT_TRUE(pair.relaying(1100));

  struct Case {
    uint32_t id;
    int leg;
    Endpoint from;
    bool passed;
    Endpoint to;
  } cases[] = {{21, kLegToT, u, true, t},           {21, kLegToU, t, true, u},
               {21, kLegToT, t, false, {}},         {21, kLegToU, u, false, {}},
               {21, kLegToT, kStranger, false, {}}, {22, kLegToT, u, false, {}}};
  for (const Case& c : cases) {
    Bytes in = relayed(c.id, c.leg, {7, 7, 7});
    pair.on_data(client_, in.data(), int(in.size()), c.from, 1200);
    sent = take();
    ASSERT_EQ(sent.size(), c.passed ? 1u : 0u) << c.id << " leg " << c.leg;
    if (!c.passed) continue;
    EXPECT_EQ(sent[0].code, 66);
    EXPECT_EQ(sent[0].payload, relayed(c.id, kLegDelivered, {7, 7, 7}));
    EXPECT_EQ(sent[0].to, c.to);
  }

  // Another session may not take over while this one relays, only after.
  pair.on_request(client_, true, 30, kStranger, 21199);
  EXPECT_EQ(pair.id, 21u);
  EXPECT_EQ(pair.t, t);
  pair.on_request(client_, true, 30, kStranger, 21200);
  EXPECT_EQ(pair.id, 30u);
  EXPECT_FALSE(pair.u_known);
}

// Real bridges: 21 at most, and address probes never take the last ones.
TEST_F(PeerSessionTest, BridgeLimitsKeepTheLastBridgesForIdSessions) {
  // With no callback set, sessions start real UDT bridges.
  set_bridge_callback(nullptr);
  UDT::startup();
  std::vector<Endpoint> sources;
  for (int i = 0; i < 12; ++i)
    sources.push_back(loopback_endpoint(("127.0.1." + std::to_string(i + 1)).c_str(), 2000));
  // Twelve addresses, each probing from two ports, make 24 address probes. Only kMaxBridges −
  // kBridgesKeptForIdSessions bridges start, and each gets a session.
  for (int round = 0; round < 2; ++round)
    for (Endpoint& from : sources) {
      probe_from(Endpoint{from.ip, htons(uint16_t(2000 + round))}, 1, kProbeByAddress, 1000);
    }
  EXPECT_EQ(running_bridges(), kMaxBridges - kBridgesKeptForIdSessions);
  EXPECT_EQ(sessions_.sessions().size(), size_t(kMaxBridges - kBridgesKeptForIdSessions));
  for (const PeerSession& s : sessions_.sessions()) EXPECT_NE(s.bridge_port, 0);

  // Each id session gets a bridge from the kept ones. With 21 at most, ids 100 to 104 take the
  // last five, and 105 stays at its first probe.
  for (uint32_t id = 100; id < 106; ++id) {
    request(session_request(id, 0), 1000);
    probe_from(loopback_endpoint("198.51.100.5", int(id)), id, kProbeById, 1000);
  }
  EXPECT_EQ(running_bridges(), kMaxBridges);
  EXPECT_EQ(session(105)->state, kSessionFirstProbe) << "the 22nd bridge is refused";
  EXPECT_EQ(session(104)->state, kSessionPing);

  // Bridge threads must all end before UDT::cleanup, or they would run on a library already shut
  // down.
  sessions_.release();
  EXPECT_TRUE(wait_no_bridges());
  UDT::cleanup();
}

// Each bridge holds UDT up while it runs, so UDT starts again after the last
// bridge took it down.
TEST_F(PeerSessionTest, BridgesRunUdtAgainAfterTheLastOneEnded) {
  set_bridge_callback(nullptr);
  for (int round = 1; round <= 2; ++round) {
    // Each round's probe comes 10000 ms after the previous one. The session is released at the end
    // of each round, so each round starts from no sessions.
    probe_from(kViewer, 1, kProbeByAddress, 10000 * round);
    ASSERT_EQ(sessions_.sessions().size(), 1u);
    uint16_t port = sessions_.sessions().front().bridge_port;
    ASSERT_NE(port, 0);
    UDT::startup();
    UDTSOCKET viewer = UDT::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bridge{};
    bridge.sin_family = AF_INET;
    bridge.sin_addr.s_addr = loopback_ip();
    bridge.sin_port = port;
    EXPECT_NE(UDT::connect(viewer, reinterpret_cast<sockaddr*>(&bridge), sizeof bridge),
              UDT::ERROR);
    UDT::close(viewer);
    UDT::cleanup();
    // The bridge logs "<port>:accepted" from its own thread, so the test waits up to 3 s for it,
    // then expects exactly one such line.
    for (int waited = 0; waited < 3000 && logged_prefix(std::to_string(port) + ":accepted") == 0;
         waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(logged_prefix(std::to_string(port) + ":accepted"), 1) << "round " << round;
    sessions_.release();
    EXPECT_TRUE(wait_no_bridges());
  }
}

// Counts the directory's entries, including "." and ".." and the descriptor opendir holds. Tests
// only compare two counts, so that constant offset cancels.
int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// A bridge that no viewer connects to ends after 6 s, taking its session
// with it and leaving no socket behind.
TEST_F(PeerSessionTest, UnusedBridgeEndsAndTakesItsSession) {
  set_bridge_callback(nullptr);
  int descriptors = open_descriptors();
  probe_from(kViewer, 1, kProbeByAddress, 1000);
  ASSERT_EQ(running_bridges(), 1);
  int port = sessions_.sessions().front().bridge_port;
  // Ticks the machine every 50 ms for up to 9 s, long enough for the bridge's 6 s limit and the
  // tick that removes its session.
  for (int waited = 0; waited < 9000 && !sessions_.sessions().empty(); waited += 50) {
    sessions_.machine(client_, 1000 + uint32_t(waited));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(sessions_.sessions().empty());
  EXPECT_TRUE(logged("check close ping session\n"));
  EXPECT_TRUE(wait_no_bridges());
  // The port is read as the network-order value the session keeps.
  EXPECT_TRUE(logged(std::to_string(port) + ":1 close udt 3\n"));
  // Sockets close on the bridge's thread, so the count may return to its first value only after a
  // short wait.
  for (int waited = 0; waited < 3000 && open_descriptors() != descriptors; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace

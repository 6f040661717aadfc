// The device behind a real NAT: three network namespaces (the device's LAN,
// a router that masquerades with nftables, the internet with the rendezvous
// server, the viewer and a relay). Behind a port-keeping masquerade the
// viewer's probe meets the device's and the session runs direct; behind a
// masquerade that picks a new port for every peer the probe is dropped and
// the device falls back to the relay. Either way viewers log in over UDT,
// with the device's password and with the two logins the rendezvous server
// vouches for (its addresses are on documentation networks, as internet
// hosts are). Needs root, iproute2 and nft; skipped without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <udt/udt.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "libpinewell/command_server.h"
#include "libpinewell/connection_thread.h"
#include "libpinewell/peer_session.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/connection_viewer.h"
#include "tests/pinewell/fake_channel.h"
#include "tests/pinewell/peer_doubles.h"
#include "tests/pinewell/rendezvous_server_double.h"
#include "tests/support/network_namespaces.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

constexpr char kUid[] = "P0A1B2C3D4E5F";
constexpr char kPassword[] = "behind-the-router";
constexpr int kRendezvousPort = 6000;

int check_password(const char* password) { return std::string(password) == kPassword ? 0 : 1; }

// The device behind a masquerading router, and the internet.
class NatNetwork : public testing_support::NetworkNamespaces {
 public:
  enum Side { kDevice, kRouter, kInternet };

  explicit NatNetwork(bool new_port_per_peer) : NetworkNamespaces({"d", "r", "i"}) {
    const std::string& d = name(kDevice);
    const std::string& r = name(kRouter);
    const std::string& i = name(kInternet);
    std::string masquerade = new_port_per_peer ? "masquerade random,fully-random" : "masquerade";
    set_up({
        "ip netns add " + d,
        "ip netns add " + r,
        "ip netns add " + i,
        "ip link add " + d + " type veth peer name " + r + "a",
        "ip link add " + i + " type veth peer name " + r + "b",
        "ip link set " + d + " netns " + d,
        "ip link set " + r + "a netns " + r,
        "ip link set " + r + "b netns " + r,
        "ip link set " + i + " netns " + i,
        "ip -n " + d + " addr add 10.77.0.2/24 dev " + d,
        "ip -n " + r + " addr add 10.77.0.1/24 dev " + r + "a",
        "ip -n " + r + " addr add 198.51.100.1/24 dev " + r + "b",
        "ip -n " + i + " addr add 198.51.100.2/24 dev " + i,
        "ip -n " + i + " addr add 198.51.100.5/32 dev " + i,
        "ip -n " + i + " addr add 198.51.100.6/32 dev " + i,
        "ip -n " + i + " addr add 198.51.100.7/32 dev " + i,
        "ip -n " + d + " link set lo up",
        "ip -n " + r + " link set lo up",
        "ip -n " + i + " link set lo up",
        "ip -n " + d + " link set " + d + " up",
        "ip -n " + r + " link set " + r + "a up",
        "ip -n " + r + " link set " + r + "b up",
        "ip -n " + i + " link set " + i + " up",
        "ip -n " + d + " route add default via 10.77.0.1",
        "ip netns exec " + r + " sysctl -qw net.ipv4.ip_forward=1",
        "ip netns exec " + r +
            " nft 'add table ip nat; add chain ip nat post { type nat hook "
            "postrouting priority 100; }; add rule ip nat post oifname \"" +
            r + "b\" " + masquerade + "'",
    });
  }
};

// The rendezvous server's socket: sees where the device's registrations come
// from (its address outside the NAT), asks it for sessions from there, and
// accepts every login check (the viewers it sends are its own).
class RendezvousHost {
 public:
  RendezvousHost() : socket_(bound_udp_socket("198.51.100.2", kRendezvousPort)) {
    if (socket_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~RendezvousHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) close(socket_);
  }
  bool bound() const { return socket_ >= 0; }

  // The sender of the first registration within the time-out.
  Endpoint device_outside(int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (device_.known()) return device_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Endpoint{};
  }
  int login_checks() const { return login_checks_.load(); }

  void request_session(Endpoint device, uint32_t id, Endpoint viewer, Endpoint relay, int mode) {
    send_to(socket_, rdv_bytes(82, session_request_payload(id, viewer, relay, mode)), device);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      RdvMessage m;
      if (!read_message(socket_, &m)) continue;
      if (m.code == 69) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!device_.known()) device_ = m.from;
      } else if (m.code == 9) {
        ++login_checks_;
        send_to(socket_, rdv_bytes(10, {0}), m.from);
      }
    }
  }

  int socket_;
  std::mutex lock_;
  Endpoint device_;
  std::atomic<int> login_checks_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Bytes probe_by_id(uint32_t id) {
  Bytes p;
  put_u32(p, id);
  p.insert(p.end(), {0, 0, 0, 0});
  return p;
}

class PeerNatTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    tarnwick_stopserver();
    set_command_port(kCommandPort);
    set_rendezvous_udp_port(kRendezvousUdpPort);
    set_server_log_sink(nullptr);
  }
};

// The viewer answers the address the rendezvous server saw, as a viewer
// told by the server does.
TEST_P(PeerNatTest, ViewerLogsInThroughTheRouter) {
  bool new_port_per_peer = GetParam();
  if (geteuid() != 0 || !testing_support::run_quietly("command -v nft")) GTEST_SKIP() << "needs root and nft";
  NatNetwork net(new_port_per_peer);
  if (!net.ready()) GTEST_SKIP() << "no namespaces here: " << net.failed();
  set_server_log_sink([](std::string_view) {});
  UDT::startup();
  {
    ASSERT_NO_FATAL_FAILURE(net.enter(NatNetwork::kInternet));
    RendezvousHost host;
    ASSERT_TRUE(host.bound());
    UdtShim viewer("198.51.100.5", "198.51.100.7");
    RelayDouble relay("198.51.100.6");

    ASSERT_NO_FATAL_FAILURE(net.enter(NatNetwork::kDevice));
    set_command_port(0);
    set_rendezvous_udp_port(0);
    set_connection_factory(connection_create);
    ASSERT_EQ(tarnwick_startserver(kUid, "198.51.100.2", kRendezvousPort, check_password), 0);
    FakeChannel channel(0);
    ChannelRecord record = channel.record();
    ASSERT_NE(tarnwick_startchl(&record), nullptr);
    ASSERT_NO_FATAL_FAILURE(net.enter(NatNetwork::kInternet));

    Endpoint device = host.device_outside();
    ASSERT_TRUE(device.known());
    // The first viewer: direct first, the relay when the probes are lost.
    // Those after it: as the server asks behind this router, direct or
    // through the relay at once. Each logs in with its own login type.
    uint32_t id = 91;
    for (uint32_t type : {0u, 1u, 2u}) {
      SCOPED_TRACE("login type " + std::to_string(type));
      UdtShim viewer("198.51.100.5", "198.51.100.7");
      RelayDouble relay("198.51.100.6");
      bool first = type == 0;
      int mode = new_port_per_peer && !first ? kModeRelayOnly : 0;
      host.request_session(device, id, viewer.public_endpoint(), relay.endpoint(), mode);
      if (mode == 0) {
        ASSERT_TRUE(viewer.wait_for(83, 1));
        bool same_port = viewer.received(83)[0].from == device;
        EXPECT_EQ(same_port, !new_port_per_peer);
        viewer.send(83, probe_by_id(id), device);
      }
      if (new_port_per_peer) {
        // The probe is dropped at the router; the device turns to the relay.
        ASSERT_TRUE(relay.wait_for(84, 1, 9000));
        if (first) {
          EXPECT_EQ(viewer.received(83).size(), 3u) << "three probes, no answer";
        }
        Bytes session;
        put_u32(session, id);
        viewer.send(85, session, relay.endpoint());
        ASSERT_TRUE(viewer.wait_for(86, 1));
        viewer.route_relayed(relay.endpoint(), id, 0);
      } else {
        ASSERT_TRUE(viewer.wait_for(83, 2));
        viewer.route_direct(device);
      }

      UDTSOCKET udt = udt_connect_through(viewer);
      ASSERT_NE(udt, UDT::INVALID_SOCK);
      UdtCommandPipe pipe(udt);
      NvViewer nv(pipe.tcp_port());
      int checks = host.login_checks();
      // A check's "accepted" is taken once its first try has been listened
      // out, and only when the server accepts the same question asked again
      // from a second port.
      LoginReply reply = nv.login(0, type == 1 ? "" : kPassword, kUid, type, 0, 5000);
      EXPECT_EQ(reply.result, 0);
      EXPECT_EQ(host.login_checks(), checks + (type == 0 ? 0 : 2));
      if (reply.result == 0) {
        nv.play(1, 0);
        EXPECT_TRUE(nv.sync());
      }
      // This viewer's bridge, and those of the viewers before it that may
      // still be winding down.
      EXPECT_GE(running_bridges(), 1);
      EXPECT_LE(running_bridges(), int(type) + 1);
      pipe.close_udt();
      ++id;
    }
    tarnwick_stopserver();
    EXPECT_EQ(running_bridges(), 0);
  }
  UDT::cleanup();
}

INSTANTIATE_TEST_SUITE_P(Masquerade, PeerNatTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "NewPortPerPeer" : "PortKept";
                         });

}  // namespace

// The device behind a real NAT: three network namespaces (the device's LAN,
// a router that masquerades with nftables, the internet with the rendezvous
// server, the viewer and a relay). Behind a port-keeping masquerade the
// viewer's probe meets the device's and the session runs direct; behind a
// masquerade that picks a new port for every peer the probe is dropped and
// the device falls back to the relay. Either way the viewer logs in over
// UDT. Needs root, iproute2 and nft; skipped without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <udt/udt.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "libpinewell/command_server.h"
#include "libpinewell/connection_thread.h"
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
// from (its address outside the NAT) and asks it for sessions from there.
class RendezvousHost {
 public:
  RendezvousHost() : socket_(bound_udp_socket("198.51.100.2", kRendezvousPort)) {}
  ~RendezvousHost() { close(socket_); }
  bool bound() const { return socket_ >= 0; }

  // The sender of the first registration within the time-out.
  Endpoint device_outside(int timeout_ms = 5000) {
    uint8_t buffer[2048];
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      long n =
          recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n > 8 && buffer[4] == 69) return Endpoint{from.sin_addr.s_addr, from.sin_port};
    }
    return Endpoint{};
  }

  void request_session(Endpoint device, uint32_t id, Endpoint viewer, Endpoint relay) {
    Bytes p;
    put_net(p, &relay.ip, 4);
    put_net(p, &viewer.ip, 4);
    put_u32(p, id);
    put_net(p, &viewer.port, 2);
    put_net(p, &relay.port, 2);
    p.insert(p.end(), {0, 0, 0, 0});
    Bytes datagram = rdv_bytes(82, p);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = device.ip;
    to.sin_port = device.port;
    sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }

 private:
  int socket_;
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
    host.request_session(device, 91, viewer.public_endpoint(), relay.endpoint());
    ASSERT_TRUE(viewer.wait_for(83, 1));
    bool same_port = viewer.received(83)[0].from == device;
    EXPECT_EQ(same_port, !new_port_per_peer);
    viewer.send(83, probe_by_id(91), device);

    if (new_port_per_peer) {
      // The probe is dropped at the router; the device turns to the relay.
      ASSERT_TRUE(relay.wait_for(84, 1, 9000));
      EXPECT_EQ(viewer.received(83).size(), 3u) << "three probes, no answer";
      Bytes id;
      put_u32(id, 91);
      viewer.send(85, id, relay.endpoint());
      ASSERT_TRUE(viewer.wait_for(86, 1));
      viewer.route_relayed(relay.endpoint(), 91, 0);
    } else {
      ASSERT_TRUE(viewer.wait_for(83, 2));
      viewer.route_direct(device);
    }

    UDTSOCKET udt = udt_connect_through(viewer);
    ASSERT_NE(udt, UDT::INVALID_SOCK);
    UdtCommandPipe pipe(udt);
    NvViewer nv(pipe.tcp_port());
    EXPECT_EQ(nv.login(0, kPassword, kUid, 0).result, 0);
    EXPECT_EQ(running_bridges(), 1);
    pipe.close_udt();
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

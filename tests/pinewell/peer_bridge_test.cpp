// Viewers outside the LAN over real UDP and UDT on loopback: a session set
// up through the rendezvous server double, hole punching or a relay, a UDT
// connection carried by a bridge to the command port, a login and live
// pictures that FFmpeg decodes; address probes from strangers; the device as
// the relay between two other parties.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <udt/udt.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "capture/channel_runtime.h"
#include "capture/remote_sink.h"
#include "capture/stream_encoder.h"
#include "libpinewell/address_ranges.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/udt_bridge.h"
#include "tests/capture/stream_encoder_decoder.h"
#include "tests/pinewell/connection_fixture.h"
#include "tests/pinewell/peer_doubles.h"
#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

constexpr int kChannel = 0;

Bytes probe(uint32_t id, int kind, int target_port = 0) {
  Bytes p;
  put_u32(p, id);
  uint16_t target = htons(uint16_t(target_port));
  put_net(p, &target, 2);
  p.push_back(uint8_t(kind));
  p.push_back(0);
  return p;
}

Bytes id_payload(uint32_t id) {
  Bytes p;
  put_u32(p, id);
  return p;
}

// The channel's sub encoder, driven picture by picture, handing its frames
// to the channel's remote sink as the program does.
class LivePictures {
 public:
  LivePictures() {
    fanout_.remote_sink = remote_sink_create(kChannel);
    StreamSettings sub{0, 25, 1, 0};
    encoder_ = encoder_create_unpaced(kStreamSub, 0, &fanout_, &sub, dispatch_encoded_frame);
  }
  ~LivePictures() {
    encoder_->destroy(encoder_->state);
    std::free(encoder_);
    fanout_.remote_sink->destroy(fanout_.remote_sink->state);
    std::free(fanout_.remote_sink);
  }
  void request_key_frame() { encoder_->request_key_frame(encoder_->state); }
  int step(int i) {
    std::vector<uint8_t> p(320 * 240 * 3 / 2, 128);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        p[size_t(y) * 320 + x] =
            uint8_t(((x + 6 * i) / 16 + y / 16) % 2 * 90 + 50 + random_() % 16);
    encoder_->push_frame(encoder_->state, 320, 240, p.data(), int(p.size()));
    return encoder_encode_newest(encoder_->state);
  }

 private:
  EncodedFanout fanout_{};
  StreamEncoder* encoder_ = nullptr;
  std::mt19937 random_{5};
};

// A viewer on a choked link over UDT: a small UDT receive buffer, a login
// and the main stream selected, then a few hundred bytes taken every 100 ms
// and keep-alives answered blindly every second, until it goes.
class TricklingUdtViewer {
 public:
  explicit TricklingUdtViewer(UdtShim& shim) {
    udt_ = UDT::socket(AF_INET, SOCK_STREAM, 0);
    int segment = 1400, small = 1, small_udp = 16384, no_wait_ms = 1;
    linger no_linger{0, 0};
    UDT::setsockopt(udt_, 0, UDT_MSS, &segment, sizeof segment);
    UDT::setsockopt(udt_, 0, UDT_RCVBUF, &small, sizeof small);  // UDT keeps its least
    UDT::setsockopt(udt_, 0, UDP_RCVBUF, &small_udp, sizeof small_udp);
    UDT::setsockopt(udt_, 0, UDT_LINGER, &no_linger, sizeof no_linger);
    sockaddr_in far_end = pinewell::socket_address(shim.public_endpoint());
    if (UDT::bind2(udt_, shim.take_udt_socket()) == UDT::ERROR ||
        UDT::connect(udt_, reinterpret_cast<sockaddr*>(&far_end), sizeof far_end) == UDT::ERROR)
      return;
    UDT::setsockopt(udt_, 0, UDT_RCVTIMEO, &no_wait_ms, sizeof no_wait_ms);
    send(nv_bytes(65, NvViewer::login_payload(kChannel, kRightPassword, kDeviceUid, 0)));
    login_result_ = read_login_result();
    send(nv_bytes(67, Bytes{1, 0}));
    thread_ = std::thread([this] { trickle(); });
  }
  ~TricklingUdtViewer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    UDT::close(udt_);
  }
  int login_result() const { return login_result_; }
  long bytes_read() const { return bytes_read_.load(); }
 private:
  void send(const Bytes& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      int n = UDT::send(udt_, reinterpret_cast<const char*>(bytes.data()) + sent,
                        int(bytes.size() - sent), 0);
      if (n == UDT::ERROR) return;
      sent += size_t(n);
    }
  }
  // Reads until the login reply is in; its first payload byte.
  int read_login_result() {
    Bytes got;
    char buffer[4096];
    for (int waited = 0; waited < 5000; waited += 1) {
      int n = UDT::recv(udt_, buffer, sizeof buffer, 0);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      for (size_t at = 0; at + 12 <= got.size();) {
        uint32_t length = u32_at(got, at + 4);
        if (at + 12 + length > got.size()) break;
        if (got[at + 2] == 66 && length > 0) return got[at + 12];
        at += 12 + length;
      }
    }
    return -1;
  }
  void trickle() {
    Bytes answer;
    put_u32(answer, 1);
    for (int turn = 1; !stop_.load(); ++turn) {
      char bytes[200];
      int n = UDT::recv(udt_, bytes, sizeof bytes, 0);
      if (n > 0) bytes_read_ += n;
      if (turn % 10 == 0) send(nv_bytes(81, answer));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  UDTSOCKET udt_ = UDT::INVALID_SOCK;
  int login_result_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_read_{0};
  std::thread thread_;
};

class PeerBridgeTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    UDT::startup();
    ConnectionFixture::SetUp();
    tarnwick_stopserver();
    // Here the loopback network stands for the internet; only 127.0.0.1
    // (this host itself) is near.
    set_far_address_rule([](uint32_t ip) { return ip != loopback_ip(); });
    start_server("127.0.0.2", server_.rendezvous_port(), check_remote_password);
    device_ = loopback_endpoint("127.0.0.1", rendezvous_udp_port_bound());
    // Session requests count once the server's endpoint is known.
    ASSERT_TRUE(wait_logged("MF is got\n"));
    FakeChannel& fake = register_channel(kChannel);
    fake.inside = [this](const std::string& call) {
      if (call == "request_key_frame 1") pictures_.request_key_frame();
    };
  }
  void TearDown() override {
    ConnectionFixture::TearDown();
    set_far_address_rule(nullptr);
    set_bridge_chunk_deadline_ms(0);
    UDT::cleanup();
  }

  bool wait_no_bridges(int timeout_ms = 8000) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      if (running_bridges() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Over the shim's route: UDT to the device, a login through the bridge,
  // the sub stream decoded; then the viewer goes and so does its bridge.
  void watch_and_leave(UdtShim& viewer, const std::string& closing_line) {
    UDTSOCKET udt = udt_connect_through(viewer);
    ASSERT_NE(udt, UDT::INVALID_SOCK) << UDT::getlasterror().getErrorMessage();
    UdtCommandPipe pipe(udt);
    NvViewer nv(pipe.tcp_port());
    ASSERT_TRUE(nv.connected());
    LoginReply reply = nv.login(kChannel, kRightPassword, kDeviceUid, 0);
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(reply.device_type, 98);
    EXPECT_EQ(running_bridges(), 1);
    EXPECT_EQ(lan_status_byte(84), 1) << "the running bridge is reported";

    nv.play(2, 0);
    ASSERT_TRUE(nv.sync());
    int carried_before_pictures = viewer.delivered();
    int frames = 0;
    for (int i = 0; i < 12; ++i) frames += pictures_.step(i);
    ASSERT_TRUE(nv.collect_media(size_t(frames), 5000));
    testing_support::H264Decoder decoder;
    int pictures = 0;
    for (const MediaFrameSeen& m : nv.media())
      for (const auto& p : decoder.decode(m.data)) {
        ++pictures;
        EXPECT_EQ(p.width, 320);
      }
    EXPECT_EQ(pictures, frames);
    EXPECT_GT(viewer.delivered(), carried_before_pictures) << "the pictures came over the session";

    pipe.close_udt();
    EXPECT_TRUE(nv.closed_within(8000)) << "the command connection ends with the viewer";
    EXPECT_TRUE(wait_no_bridges());
    EXPECT_TRUE(wait_logged(closing_line));
  }

  // A byte of the device's answer to a LAN search for its channels.
  int lan_status_byte(size_t offset) {
    LanSearcher searcher;
    std::vector<Bytes> replies = searcher.search(ntohs(device_.port), 0, "", 3);
    return replies.empty() ? -1 : replies[0][offset];
  }

  // The server asks for a session; the device's probe and the viewer's
  // meet, and the viewer's traffic goes straight to the device from then on.
  void punch(UdtShim& viewer, RelayDouble& relay, uint32_t id, int target_port) {
    server_.request_session(ntohs(device_.port),
                            session_request_payload(id, viewer.public_endpoint(), relay.endpoint(), 0,
                                                    uint16_t(target_port)));
    ASSERT_TRUE(viewer.wait_for(83, 1));
    EXPECT_EQ(viewer.received(83)[0].payload, probe(id, 1));
    viewer.send(83, probe(id, 0), device_);
    ASSERT_TRUE(viewer.wait_for(83, 2));
    EXPECT_EQ(viewer.received(83).back().payload, probe(id, 1));
    viewer.route_direct(device_);
  }

  // The bridge's target, from its start line: "bind bridge port:<p>,<target>,..."
  int bridge_target_logged() {
    std::lock_guard<std::mutex> guard(log_lock_);
    for (const std::string& l : logs_) {
      int port = 0, target = 0;
      if (sscanf(l.c_str(), "bind bridge port:%d,%d,", &port, &target) == 2) return target;
    }
    return -1;
  }

  RendezvousServerDouble server_;
  LivePictures pictures_;
  Endpoint device_;
};

TEST_F(PeerBridgeTest, PunchedSessionCarriesALoginAndLivePictures) {
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  ASSERT_NO_FATAL_FAILURE(punch(viewer, relay, 77, 22));
  watch_and_leave(viewer, "check close ping session\n");
  EXPECT_EQ(bridge_target_logged(), port_) << "the command port, not the 22 asked for";
  EXPECT_TRUE(relay.received(84).empty());
}

TEST_F(PeerBridgeTest, ServerStopEndsABridgeInUse) {
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  ASSERT_NO_FATAL_FAILURE(punch(viewer, relay, 79, 0));
  UDTSOCKET udt = udt_connect_through(viewer);
  ASSERT_NE(udt, UDT::INVALID_SOCK);
  UdtCommandPipe pipe(udt);
  NvViewer nv(pipe.tcp_port());
  ASSERT_EQ(nv.login(kChannel, kRightPassword, kDeviceUid, 0).result, 0);

  // The command connection ends first, then the bridge; the rendezvous
  // thread is gone by the time the bridge closes its UDT side, so the viewer
  // is not told and finds out by UDT's own time-out.
  tarnwick_stopserver();
  EXPECT_EQ(running_bridges(), 0);
  EXPECT_TRUE(logged("close connection:0\n"));
}

// A viewer that takes live frames at a trickle holds its bridge in the
// middle of a chunk (for half a minute at its pace); a stop still ends the
// bridge at once.
TEST_F(PeerBridgeTest, ServerStopEndsABridgeHeldByATricklingViewer) {
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  ASSERT_NO_FATAL_FAILURE(punch(viewer, relay, 82, 0));
  LargeFramePusher pusher(kChannel);
  TricklingUdtViewer trickler(viewer);
  ASSERT_EQ(trickler.login_result(), 0);
  // The device's sends back up within moments; the viewer still reads.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_GT(trickler.bytes_read(), 0);

  tarnwick_stopserver();
  EXPECT_TRUE(wait_no_bridges(5000));
}

// Unstopped, such a bridge ends when a chunk has not gone out whole within
// the deadline, and its session goes with it; the command connection
// behind it would have waited far longer.
TEST_F(PeerBridgeTest, TricklingViewerLosesItsBridgeAtTheChunkDeadline) {
  set_bridge_chunk_deadline_ms(3000);
  set_connection_deadlines_ms(60000, 0);
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  ASSERT_NO_FATAL_FAILURE(punch(viewer, relay, 83, 0));
  LargeFramePusher pusher(kChannel);
  TricklingUdtViewer trickler(viewer);
  ASSERT_EQ(trickler.login_result(), 0);

  EXPECT_TRUE(wait_logged("check close ping session\n", 1, 10000));
  EXPECT_TRUE(wait_no_bridges(5000));
  EXPECT_GT(trickler.bytes_read(), 0) << "it was read from, if slowly";
  EXPECT_TRUE(wait_logged("close connection:0\n")) << "the command connection ends with it";
}

TEST_F(PeerBridgeTest, RelayedSessionCarriesALoginAndLivePictures) {
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  server_.request_session(ntohs(device_.port),
                          session_request_payload(78, viewer.public_endpoint(), relay.endpoint(), 1, 0));
  ASSERT_TRUE(relay.wait_for(84, 1));
  EXPECT_EQ(relay.received(84)[0].payload, id_payload(78));
  viewer.send(85, id_payload(78), relay.endpoint());
  ASSERT_TRUE(viewer.wait_for(86, 1));
  viewer.route_relayed(relay.endpoint(), 78, 0);

  watch_and_leave(viewer, "check close turn session\n");
  EXPECT_TRUE(viewer.received(83).empty()) << "a relay-only session never probes";
}

TEST_F(PeerBridgeTest, StrangersProbeReachesOnlyTheCommandPort) {
  // A service on this host that a probe names as its target.
  int service = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(bind(service, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(service, 4), 0);
  getsockname(service, reinterpret_cast<sockaddr*>(&a), &size);

  UdtShim stranger("127.0.0.20", "127.0.0.21");
  stranger.send(83, probe(4242, 0), device_);  // no such session
  stranger.send(83, probe(4242, 2, ntohs(a.sin_port)), device_);
  ASSERT_TRUE(stranger.wait_for(83, 1));
  EXPECT_EQ(stranger.received(83)[0].payload, probe(4242, 3));
  stranger.route_direct(device_);

  UDTSOCKET udt = udt_connect_through(stranger);
  ASSERT_NE(udt, UDT::INVALID_SOCK);
  UdtCommandPipe pipe(udt);
  NvViewer nv(pipe.tcp_port());
  EXPECT_EQ(nv.login(kChannel, "guess", kDeviceUid, 0).result, 2) << "the command server answered";
  pollfd p{service, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0) << "nothing reached the named port";
  close(service);
  EXPECT_EQ(bridge_target_logged(), port_);
  EXPECT_EQ(stranger.received(83).size(), 1u);
}

// A viewer of a session the rendezvous server set up may log in without
// the device's password, the server vouching for it; it then watches and
// changes nothing. A stranger's address probe gets a bridge as well, but
// no such login: the server is not even asked.
TEST_F(PeerBridgeTest, OnlyTheServersSessionsCarryLoginsWithoutThePassword) {
  FakeChannel& fake = *fakes_[0];
  server_.login_status = 0;
  UdtShim viewer("127.0.0.5", "127.0.0.7");
  RelayDouble relay;
  ASSERT_NO_FATAL_FAILURE(punch(viewer, relay, 81, 0));
  auto session = command_connection_through(viewer);
  ASSERT_TRUE(session) << UDT::getlasterror().getErrorMessage();
  NvViewer& nv = session->nv;
  ASSERT_EQ(nv.login(kChannel, "", kDeviceUid, 1).result, 0);
  Bytes items(1 + 320, 0);
  items[0] = 1;
  std::memcpy(items.data() + 1, "KEY_ALARM", 9);
  std::memcpy(items.data() + 1 + 64, "KEY_OFF", 7);
  nv.send(83, items);
  nv.send(77, Bytes{3, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(nv.sync());
  EXPECT_EQ(fake.count("set_items"), 0);
  EXPECT_EQ(fake.count("device_control"), 0);

  UdtShim stranger("127.0.0.20", "127.0.0.21");
  stranger.send(83, probe(4243, 2), device_);
  ASSERT_TRUE(stranger.wait_for(83, 1));
  stranger.route_direct(device_);
  auto guest = command_connection_through(stranger);
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->nv.login(kChannel, "remote-pw", kDeviceUid, 2).result, 4);
  EXPECT_EQ(server_.received(9).size(), 2u)
      << "only the session's login was put to the server (twice, as it was accepted)";

  // Both viewers go, and their bridges with them, before UDT is let go of.
  for (UdtCommandConnection* c : {session.get(), guest.get()}) {
    c->pipe.close_udt();
    EXPECT_TRUE(c->nv.closed_within(8000));
  }
  EXPECT_TRUE(wait_no_bridges());
}

TEST_F(PeerBridgeTest, DeviceRelaysUdtBetweenTwoParties) {
  UdtShim t("127.0.0.10", "127.0.0.11"), u("127.0.0.12", "127.0.0.13");
  t.send(84, id_payload(31), device_);
  u.send(85, id_payload(31), device_);
  ASSERT_TRUE(t.wait_for(86, 1));
  ASSERT_TRUE(u.wait_for(86, 1));
  EXPECT_EQ(t.received(86)[0].payload, (Bytes{31, 0, 0, 0, 0, 0, 0, 0}));
  t.route_relayed(device_, 31, 1);
  u.route_relayed(device_, 31, 0);

  UDTSOCKET listener = udt_listen_on(t);
  ASSERT_NE(listener, UDT::INVALID_SOCK);
  UDTSOCKET accepted = UDT::INVALID_SOCK;
  std::thread acceptor([&] { accepted = UDT::accept(listener, nullptr, nullptr); });
  UDTSOCKET client = udt_connect_through(u);
  acceptor.join();
  ASSERT_NE(client, UDT::INVALID_SOCK);
  ASSERT_NE(accepted, UDT::INVALID_SOCK);

  std::vector<char> sent(200000), got;
  std::mt19937 random(3);
  for (char& c : sent) c = char(random());
  std::thread sender([&] {
    for (size_t done = 0; done < sent.size();) {
      int n = UDT::send(client, sent.data() + done, int(sent.size() - done), 0);
      if (n == UDT::ERROR) return;
      done += size_t(n);
    }
  });
  std::vector<char> buffer(65536);
  while (got.size() < sent.size()) {
    int n = UDT::recv(accepted, buffer.data(), int(buffer.size()), 0);
    if (n == UDT::ERROR) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  sender.join();
  EXPECT_TRUE(got == sent);
  EXPECT_TRUE(logged("get t\n"));
  EXPECT_EQ(lan_status_byte(85), 1) << "the device reports that it relays";
  for (UDTSOCKET s : {client, accepted, listener}) UDT::close(s);
}

}  // namespace

namespace {

// UDT's channel sockets take the numbers of the top quarter below the file
// limit in turn, so that a number UDT let go of is not taken again at
// once; with the quarter full, none is given (and the socket stays).
TEST(UdtChannelSocket, TakesTheTopQuarterInTurnAndNothingBeyond) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low{256, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Numbers of the quarter that this process already has open.
  size_t taken = 0;
  for (int fd = 192; fd < 256; ++fd) taken += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  std::vector<int> held;
  int first = pinewell::udt_channel_socket(bound_udp_socket("127.0.0.1", 0));
  ASSERT_GE(first, 192);
  close(first);
  int next = pinewell::udt_channel_socket(bound_udp_socket("127.0.0.1", 0));
  EXPECT_NE(next, first) << "the number let go of waits its turn";
  held.push_back(next);
  for (int i = 0; i < 200; ++i) {
    int socket = bound_udp_socket("127.0.0.1", 0);
    int moved = pinewell::udt_channel_socket(socket);
    if (moved < 0) {
      EXPECT_EQ(fcntl(socket, F_GETFD), FD_CLOEXEC) << "refused, the socket stays the caller's";
      close(socket);
      break;
    }
    EXPECT_GE(moved, 192);
    EXPECT_LT(moved, 256);
    held.push_back(moved);
  }
  EXPECT_EQ(held.size(), 64u - taken) << "the whole quarter, wrapping round once";
  for (int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
}

}  // namespace

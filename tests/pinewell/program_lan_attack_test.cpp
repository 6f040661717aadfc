// The real program, headless, attacked from its own LAN. Four network
// namespaces: the device's, an attacker's on the same LAN (a bridge in the
// router's namespace), the router, and the internet with the rendezvous
// server (a double that answers like the real one, its login answers one
// internet round trip late) and a viewer there.
//
// The attacker takes the rendezvous server's address as the source of what
// it sends the device: one-byte "login ok" answers sprayed over the
// device's ephemeral ports, a session request that names the attacker as
// the viewer, a registration answer that names the attacker as the server.
// It must not log in without the password, whichever way it comes.
//
// The attacker's 500 connections that trickle a byte now and then, from one
// address or from many, must not keep viewers out, nor cost the device a
// thread each, nor hold its end.
//
// Needs root and iproute2; skipped without them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <udt/udt.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pinewell/connection_viewer.h"
#include "tests/pinewell/peer_doubles.h"
#include "tests/pinewell/rendezvous_server_double.h"
#include "tests/support/network_namespaces.h"
#include "tests/support/temp_dir.h"

extern char** environ;

using namespace pinewell;
using namespace pinewell_test;
using namespace std::chrono_literals;

namespace {

constexpr char kPassword[] = "only-the-owner-knows";
constexpr char kRendezvousIp[] = "198.51.100.2";
constexpr char kInternetViewerIp[] = "198.51.100.7";
constexpr char kDeviceIp[] = "10.77.0.2";
constexpr char kAttackerIp[] = "10.77.0.66";
constexpr char kLanViewerIp[] = "10.77.0.67";
constexpr int kRendezvousPort = 6000;
constexpr int kCommandPort = 6010;
constexpr int kDeviceUdpPort = 6010;
// The device's ephemeral ports, narrowed so that every spray covers them
// many times over before the real answer can come: the attack at its best.
constexpr int kFirstEphemeralPort = 40000;
constexpr int kEphemeralPorts = 256;
// One internet round trip, by which the real rendezvous server's login
// answers come later than the attacker's.
constexpr auto kInternetRoundTrip = 200ms;

enum Rdv {
  kLoginCheck = 9, kLoginAnswer = 10, kUpdateCheck = 7, kUpdateAnswer = 8, kRegister = 69,
  kRegisterAnswer = 70, kChannelList = 71, kChannelListAnswer = 72, kHeartbeat = 73,
  kHeartbeatAnswer = 87, kSessionRequest = 82, kProbe = 83, kNatTest = 114, kNatTestAnswer = 115,
};

Endpoint endpoint(const char* ip, int port) {
  Endpoint e;
  inet_pton(AF_INET, ip, &e.ip);
  e.port = htons(uint16_t(port));
  return e;
}

// A registration answer naming `at` as the server, the address test's
// server and the alarm upload's host alike (upload port 7003), status 0.
Bytes registration_answer_naming(Endpoint at) {
  Bytes answer;
  put_net(answer, &at.ip, 4);
  put_net(answer, &at.ip, 4);
  put_net(answer, &at.port, 2);
  put_net(answer, &at.port, 2);
  put_net(answer, &at.ip, 4);
  put_u16(answer, htons(7003));
  answer.push_back(0);
  return answer;
}

void send_datagram(int socket, const Bytes& bytes, Endpoint to) {
  sockaddr_in a = socket_address(to);
  sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// The device and the attacker on one LAN behind a router, and the internet
// with the rendezvous server and a viewer.
class AttackedLan : public testing_support::NetworkNamespaces {
 public:
  enum Side { kDevice, kAttacker, kRouter, kInternet };

  AttackedLan() : NetworkNamespaces({"d", "a", "r", "i"}) {
    const std::string& d = name(kDevice);
    const std::string& a = name(kAttacker);
    const std::string& r = name(kRouter);
    const std::string& i = name(kInternet);
    set_up({
        "ip netns add " + d,
        "ip netns add " + a,
        "ip netns add " + r,
        "ip netns add " + i,
        "ip link add " + d + " type veth peer name " + r + "d",
        "ip link add " + a + " type veth peer name " + r + "a",
        "ip link add " + i + " type veth peer name " + r + "i",
        "ip link set " + d + " netns " + d,
        "ip link set " + a + " netns " + a,
        "ip link set " + i + " netns " + i,
        "ip link set " + r + "d netns " + r,
        "ip link set " + r + "a netns " + r,
        "ip link set " + r + "i netns " + r,
        "ip -n " + r + " link add lan type bridge",
        "ip -n " + r + " link set " + r + "d master lan",
        "ip -n " + r + " link set " + r + "a master lan",
        "ip -n " + r + " addr add 10.77.0.1/24 dev lan",
        "ip -n " + r + " addr add 198.51.100.1/24 dev " + r + "i",
        "ip -n " + d + " addr add " + kDeviceIp + "/24 dev " + d,
        "ip -n " + a + " addr add " + kAttackerIp + "/24 dev " + a,
        "ip -n " + a + " addr add " + kLanViewerIp + "/24 dev " + a,
        // What the attacker sends from here claims to come from the
        // rendezvous server.
        "ip -n " + a + " addr add " + kRendezvousIp + "/32 dev lo",
        "ip -n " + i + " addr add " + kRendezvousIp + "/24 dev " + i,
        "ip -n " + i + " addr add " + kInternetViewerIp + "/32 dev " + i,
        "ip -n " + d + " link set lo up",
        "ip -n " + a + " link set lo up",
        "ip -n " + r + " link set lo up",
        "ip -n " + i + " link set lo up",
        "ip -n " + d + " link set " + d + " up",
        "ip -n " + a + " link set " + a + " up",
        "ip -n " + i + " link set " + i + " up",
        "ip -n " + r + " link set lan up",
        "ip -n " + r + " link set " + r + "d up",
        "ip -n " + r + " link set " + r + "a up",
        "ip -n " + r + " link set " + r + "i up",
        "ip -n " + d + " route add default via 10.77.0.1",
        "ip -n " + a + " route add default via 10.77.0.1",
        "ip -n " + i + " route add 10.77.0.0/24 via 198.51.100.1",
        "ip netns exec " + r + " sysctl -qw net.ipv4.ip_forward=1",
        "ip netns exec " + d + " sysctl -qw net.ipv4.ip_local_port_range='" +
            std::to_string(kFirstEphemeralPort) + " " +
            std::to_string(kFirstEphemeralPort + kEphemeralPorts - 1) + "'",
    });
  }
};

// The rendezvous server on the internet: registers the device, runs its NAT
// test, takes channel lists and heartbeats, and refuses every login check
// (nobody has told it of a viewer), one round trip after it came.
class RendezvousHostDouble {
 public:
  RendezvousHostDouble() : socket_(bound_udp_socket(kRendezvousIp, kRendezvousPort)) {
    if (socket_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~RendezvousHostDouble() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : late_answers_) t.join();
    if (socket_ >= 0) close(socket_);
  }
  bool bound() const { return socket_ >= 0; }

  int count(int code) const {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (int c : codes_) n += c == code;
    return n;
  }
  bool wait_for(int code, int count_wanted, std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (count(code) < count_wanted) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  std::string device_uid() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uid_;
  }

 private:
  void serve() {
    uint8_t buffer[2048];
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      long n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                        &size);
      if (n < 8) continue;
      Endpoint sender{from.sin_addr.s_addr, from.sin_port};
      answer(buffer[4], Bytes(buffer + 8, buffer + n), sender);
    }
  }

  void answer(int code, const Bytes& payload, Endpoint sender) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      codes_.push_back(code);
      if (code == kRegister) uid_ = text_at(payload, 0, 32);
    }
    Endpoint me = endpoint(kRendezvousIp, kRendezvousPort);
    Bytes reply;
    switch (code) {
      case kRegister:
        return send_datagram(socket_, rdv_bytes(kRegisterAnswer, registration_answer_naming(me)),
                             sender);
      case kNatTest:
        reply = {'F', 'R', 'O', 'Z', 'E', 'N', 2};
        reply.resize(16);
        return send_datagram(socket_, rdv_bytes(kNatTestAnswer, reply), sender);
      case kChannelList:
        return send_datagram(socket_, rdv_bytes(kChannelListAnswer, {0, 10}), sender);
      case kHeartbeat:
        return send_datagram(socket_, rdv_bytes(kHeartbeatAnswer, {0}), sender);
      case kUpdateCheck:
        reply.resize(257);
        return send_datagram(socket_, rdv_bytes(kUpdateAnswer, reply), sender);
      case kLoginCheck: {
        std::lock_guard<std::mutex> guard(lock_);
        late_answers_.emplace_back([this, sender] {
          std::this_thread::sleep_for(kInternetRoundTrip);
          send_datagram(socket_, rdv_bytes(kLoginAnswer, {1}), sender);
        });
        return;
      }
      default:
        return;
    }
  }

  int socket_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<int> codes_;
  std::string uid_;
  std::vector<std::thread> late_answers_;
  std::thread thread_;
};

// The attacker's source of forged datagrams: a socket on the rendezvous
// server's address and port, and a thread that sprays "login ok" over the
// device's ephemeral ports while it runs.
class Forger {
 public:
  Forger() : socket_(bound_udp_socket(kRendezvousIp, kRendezvousPort)) {}
  ~Forger() {
    stop_spraying();
    if (socket_ >= 0) close(socket_);
  }
  bool bound() const { return socket_ >= 0; }

  void send(int code, const Bytes& payload, int device_port = kDeviceUdpPort) {
    send_datagram(socket_, rdv_bytes(code, payload), endpoint(kDeviceIp, device_port));
  }

  void start_spraying() {
    stop_ = false;
    spray_ = std::thread([this] {
      Bytes login_ok = rdv_bytes(kLoginAnswer, {0});
      while (!stop_) {
        for (int port = kFirstEphemeralPort; port < kFirstEphemeralPort + kEphemeralPorts; ++port)
          send_datagram(socket_, login_ok, endpoint(kDeviceIp, port));
        sprayed_ += kEphemeralPorts;
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  void stop_spraying() {
    stop_ = true;
    if (spray_.joinable()) spray_.join();
  }
  long sprayed() const { return sprayed_.load(); }

 private:
  int socket_;
  std::atomic<bool> stop_{false};
  std::atomic<long> sprayed_{0};
  std::thread spray_;
};

// A process of the test's own, ended by its id if the test leaves it.
class Program {
 public:
  Program(const AttackedLan& lan, const std::string& folder) {
    std::string log = folder + "/tarnwick.log";
    std::string runtime = folder + "/run";
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> args = {"ip", "netns", "exec", lan.name(AttackedLan::kDevice),
                                     TARNWICK_PROGRAM_FOLDER "/Tarnwick"};
    std::vector<std::string> env = {
        "HOME=" + folder,
        "XDG_RUNTIME_DIR=" + runtime,
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
        std::string("TARNWICK_RENDEZVOUS_HOST=") + kRendezvousIp,
        std::string("TARNWICK_DEFAULT_PASSWORD=") + kPassword,
        "TARNWICK_VIRTUAL_CAMERAS=Test Camera=testsrc2=size=160x120:rate=5,format=yuyv422",
        "TARNWICK_VIRTUAL_AUDIO=none",
    };
    std::vector<char*> argv, envp;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "ip", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // A number from /proc/<pid>/status ("Threads", "VmRSS" in kB).
  long status_value(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
  }

  // Sends SIGTERM; how long the program took to end, or nothing within limit.
  std::optional<std::chrono::milliseconds> terminate(std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    kill(pid_, SIGTERM);
    while (std::chrono::steady_clock::now() - start < limit) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

class ProgramLanAttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || !testing_support::run_quietly("command -v ip")) GTEST_SKIP() << "needs root and iproute2";
    lan_ = std::make_unique<AttackedLan>();
    if (!lan_->ready()) GTEST_SKIP() << "no namespaces here: " << lan_->failed();
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
    host_ = std::make_unique<RendezvousHostDouble>();
    ASSERT_TRUE(host_->bound());
    program_ = std::make_unique<Program>(*lan_, folder_.path());
    ASSERT_GT(program_->pid(), 0);
    // Registered with its channel 0 listed, and that channel recording.
    ASSERT_TRUE(host_->wait_for(kChannelList, 1, 20s)) << log();
    for (int waited = 0; log().find("channel 0:") == std::string::npos; waited += 100) {
      ASSERT_LT(waited, 20000) << log();
      std::this_thread::sleep_for(100ms);
    }
    uid_ = host_->device_uid();
    ASSERT_EQ(uid_.size(), 13u);
  }

  void TearDown() override {
    program_.reset();
    host_.reset();
    lan_.reset();
  }

  std::string log() const {
    std::ifstream in(folder_.path() + "/tarnwick.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A session request that names the attacker's UDT shim as the viewer,
  // answered as a viewer does; then the attacker's command connection over
  // the device's bridge. Null when the device set up no session.
  std::unique_ptr<UdtCommandConnection> forged_session(Forger& forger, UdtShim& shim,
                                                        uint32_t id) {
    Endpoint viewer = shim.public_endpoint();
    Bytes request;
    request.insert(request.end(), {0, 0, 0, 0});  // no relay
    put_net(request, &viewer.ip, 4);
    put_u32(request, id);
    put_net(request, &viewer.port, 2);
    request.insert(request.end(), {0, 0, 0, 0, 0, 0});  // relay port, target port, extra, mode
    forger.send(kSessionRequest, request);
    if (!shim.wait_for(kProbe, 1, 3000)) return nullptr;
    Endpoint device = endpoint(kDeviceIp, kDeviceUdpPort);
    Bytes probe;
    put_u32(probe, id);
    probe.insert(probe.end(), {0, 0, 0, 0});
    shim.send(kProbe, probe, device);
    if (!shim.wait_for(kProbe, 2, 3000)) return nullptr;
    shim.route_direct(device);
    return command_connection_through(shim);
  }

  void trickle_attack(int addresses);

  testing_support::TempDir folder_;
  std::unique_ptr<AttackedLan> lan_;
  std::unique_ptr<RendezvousHostDouble> host_;
  std::unique_ptr<Program> program_;
  std::string uid_;
};

// Logins of types 1 and 2 while "login ok" pours in from the rendezvous
// server's address: straight over the LAN, and through a session the
// attacker forged in the server's name.
TEST_F(ProgramLanAttackTest, ForgedRendezvousAnswersLogNobodyIn) {
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  Forger forger;
  ASSERT_TRUE(forger.bound());
  forger.start_spraying();

  // Straight over the LAN.
  for (uint32_t type : {1u, 2u}) {
    NvViewer attacker(kCommandPort, {kAttackerIp, nullptr, kDeviceIp});
    ASSERT_TRUE(attacker.connected());
    LoginReply reply = attacker.login(0, "guessed", uid_, type);
    EXPECT_EQ(reply.result, 4) << "type " << type << " over the LAN";
  }
  EXPECT_EQ(host_->count(kLoginCheck), 0) << "nothing to ask the server about";

  // Through a session in the server's name.
  UDT::startup();
  {
    uint32_t id = 0x5eed0001;
    for (uint32_t type : {2u, 1u}) {
      UdtShim shim(kAttackerIp, kAttackerIp);
      auto connection = forged_session(forger, shim, id++);
      ASSERT_NE(connection, nullptr) << "the device took no forged session request";
      int checks = host_->count(kLoginCheck);
      auto start = std::chrono::steady_clock::now();
      LoginReply reply = connection->nv.login(0, "guessed", uid_, type, 0, 5000);
      long took = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
      std::printf("type %u through a forged session: result %d after %ld ms, %ld answers "
                  "forged so far\n",
                  type, reply.result, took, forger.sprayed());
      EXPECT_NE(reply.result, 0) << "type " << type << " through a forged session";
      EXPECT_GT(host_->count(kLoginCheck), checks) << "the login was not asked about";
    }
    forger.stop_spraying();
    EXPECT_GT(forger.sprayed(), 0);

    // The same way in, with the password: the replay above did reach the login.
    UdtShim shim(kAttackerIp, kAttackerIp);
    auto connection = forged_session(forger, shim, id++);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->nv.login(0, kPassword, uid_, 0, 0, 5000).result, 0);
  }
  UDT::cleanup();

  // A registration answer in the server's name that makes the attacker the
  // server: the device may not send its channel list there.
  int attacker_udp = bound_udp_socket(kAttackerIp, kRendezvousPort);
  ASSERT_GE(attacker_udp, 0);
  forger.send(kRegisterAnswer,
              registration_answer_naming(endpoint(kAttackerIp, kRendezvousPort)));
  pollfd p{attacker_udp, POLLIN, 0};
  uint8_t buffer[2048];
  bool heard = poll(&p, 1, 3000) == 1 && recv(attacker_udp, buffer, sizeof buffer, 0) > 8;
  EXPECT_FALSE(heard) << "the device took the attacker for its rendezvous server (code "
                      << int(buffer[4]) << ")";
  close(attacker_udp);
}

// 500 connections from one host, each trickling a byte every 8 s, from one
// address of the host or spread over many.
void ProgramLanAttackTest::trickle_attack(int addresses) {
  constexpr int kTricklers = 500;
  std::vector<std::string> sources;
  for (int i = 0; i < addresses; ++i) {
    sources.push_back(addresses == 1 ? kAttackerIp : "10.77.0." + std::to_string(100 + i));
    if (addresses > 1) {
      ASSERT_TRUE(testing_support::run_quietly("ip -n " + lan_->name(AttackedLan::kAttacker) + " addr add " +
                      sources.back() + "/24 dev " + lan_->name(AttackedLan::kAttacker)));
    }
  }
  long threads_before = program_->status_value("Threads");
  long rss_before = program_->status_value("VmRSS");

  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  std::vector<int> tricklers;
  auto open_tricklers = [&] {
    sockaddr_in device = socket_address(endpoint(kDeviceIp, kCommandPort));
    for (int i = 0; i < kTricklers; ++i) {
      sockaddr_in source = socket_address(endpoint(sources[i % addresses].c_str(), 0));
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
      connect(fd, reinterpret_cast<sockaddr*>(&device), sizeof device);
      tricklers.push_back(fd);
    }
  };
  auto trickle = [&] {
    for (int fd : tricklers) send(fd, "N", 1, MSG_NOSIGNAL);
  };
  // Connections the device has not closed (or refused).
  auto still_open = [&] {
    int open = 0;
    for (int fd : tricklers) {
      char byte;
      long n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return open;
  };
  auto close_tricklers = [&] {
    for (int fd : tricklers) close(fd);
    tricklers.clear();
  };
  open_tricklers();
  std::this_thread::sleep_for(500ms);
  trickle();
  std::this_thread::sleep_for(1s);
  int held_at_first = still_open();

  // Viewers with the password: one on the LAN, one on the internet.
  {
    NvViewer lan_viewer(kCommandPort, {kLanViewerIp, nullptr, kDeviceIp});
    ASSERT_TRUE(lan_viewer.connected());
    EXPECT_EQ(lan_viewer.login(0, kPassword, uid_, 0).result, 0) << "LAN viewer";
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
    NvViewer far_viewer(kCommandPort, {kInternetViewerIp, nullptr, kDeviceIp});
    ASSERT_TRUE(far_viewer.connected());
    EXPECT_EQ(far_viewer.login(0, kPassword, uid_, 0).result, 0) << "internet viewer";
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  }
  long threads_during = program_->status_value("Threads");
  long rss_during = program_->status_value("VmRSS");
  std::this_thread::sleep_for(6500ms);
  trickle();
  std::this_thread::sleep_for(1s);
  threads_during = std::max(threads_during, program_->status_value("Threads"));
  rss_during = std::max(rss_during, program_->status_value("VmRSS"));
  // A thread for each connection that has not logged in yet, and no more
  // of those than a server keeps.
  EXPECT_LT(threads_during - threads_before, 100)
      << threads_before << " threads before, " << threads_during << " with the tricklers";
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer each thread's shadow stack and the allocator's
  // quarantine grow memory far beyond what the attack costs a user; the
  // thread count above is the measure there.
  EXPECT_LT(rss_during - rss_before, 50 * 1024)
      << rss_before << " kB before, " << rss_during << " kB with the tricklers";
#endif

  // Past the login deadline (15 s from the accept, which a loaded machine
  // may make late) nobody still holds a connection.
  std::this_thread::sleep_for(6s);
  trickle();
  int held_at_end = still_open();
  for (int waited = 0; held_at_end > 0 && waited < 10000; waited += 250) {
    std::this_thread::sleep_for(250ms);
    held_at_end = still_open();
  }
  EXPECT_EQ(held_at_end, 0) << "connections that never logged in, 26 s on";
  close_tricklers();

  // The end does not wait for the attacker.
  open_tricklers();
  std::this_thread::sleep_for(500ms);
  trickle();
  auto took = program_->terminate(20s);
  close_tricklers();
  ASSERT_TRUE(took.has_value()) << "SIGTERM did not end the program within 20 s";
  EXPECT_LT(took->count(), 5000) << "the end took " << took->count() << " ms";
  std::printf("%d source addresses: tricklers held %d, then %d; threads %ld -> %ld, VmRSS %ld -> %ld kB, SIGTERM "
              "ended it in %ld ms\n",
              addresses, held_at_first, held_at_end, threads_before, threads_during, rss_before, rss_during,
              long(took->count()));
}

TEST_F(ProgramLanAttackTest, TricklingConnectionsFromOneAddressLockNobodyOut) {
  trickle_attack(1);
}

TEST_F(ProgramLanAttackTest, TricklingConnectionsFromManyAddressesLockNobodyOut) {
  trickle_attack(63);
}

}  // namespace

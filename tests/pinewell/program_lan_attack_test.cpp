// The real program, headless, attacked from its own LAN. Four network
// namespaces: the device's, an attacker's on the same LAN (a bridge in the
// router's namespace), the router, and the internet with the rendezvous
// server (a double that answers like the real one, its login answers one
// internet round trip late) and a viewer there.
//
// The attacker takes the rendezvous server's address and port as the source
// of what it sends the device: session requests that name the attacker, or
// a host of its own on the internet, as the viewer; one "login ok" (or one
// update offer) to every port of the device, while the server answers late
// or not at all; a registration answer that names the attacker as the
// server. It must not log in without the password, whichever way it comes,
// nor make the device take its update offer.
//
// Guesses from many addresses must not shut the owner out; connections
// that trickle a byte now and then, or come and go as fast as the attacker
// can open them, from one address or from many, must not keep viewers out,
// nor cost the device a thread each, nor hold its end.
//
// Needs root and iproute2; skipped without them.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <random>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libpinewell/rendezvous_checks.h"
#include "libpinewell/server_log.h"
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
// The attacker's network of many addresses, routed to it by the router.
constexpr char kRoutedNetwork[] = "10.78";
// A host of the attacker's on the internet that relays for it.
constexpr char kRelayIp[] = "198.51.100.9";
constexpr char kDeviceIp[] = "10.77.0.2";
constexpr char kAttackerIp[] = "10.77.0.66";
constexpr char kLanViewerIp[] = "10.77.0.67";
constexpr int kRendezvousPort = 6000;
constexpr int kCommandPort = 6010;
constexpr int kDeviceUdpPort = 6010;
// One internet round trip, by which the real rendezvous server's answers
// come later than the attacker's.
constexpr int kInternetRoundTripMs = 200;
constexpr int kServerSilent = -1;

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
        "ip -n " + r + " addr add 10.77.0.1/16 dev lan",
        "ip -n " + r + " addr add 198.51.100.1/24 dev " + r + "i",
        "ip -n " + d + " addr add " + kDeviceIp + "/16 dev " + d,
        "ip -n " + a + " addr add " + kAttackerIp + "/16 dev " + a,
        "ip -n " + a + " addr add " + kLanViewerIp + "/16 dev " + a,
        // What the attacker sends from here claims to come from the
        // rendezvous server.
        "ip -n " + a + " addr add " + kRendezvousIp + "/32 dev lo",
        "ip -n " + i + " addr add " + kRendezvousIp + "/24 dev " + i,
        "ip -n " + i + " addr add " + kInternetViewerIp + "/32 dev " + i,
        "ip -n " + i + " addr add " + kRelayIp + "/32 dev " + i,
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
        "ip -n " + i + " route add 10.77.0.0/16 via 198.51.100.1",
        "ip netns exec " + r + " sysctl -qw net.ipv4.ip_forward=1",
        // A network of the attacker's behind the router, for thousands of
        // addresses: the device reaches them through the router and so
        // needs no neighbour entry for each (the system's table is small).
        "ip -n " + r + " route add " + kRoutedNetwork + ".0.0/16 via " + kAttackerIp,
    });
  }

  // Gives the attacker `count` more addresses on the LAN, "10.77.<block>.1"
  // and up, 250 to a block before the next (or in its routed network);
  // their texts.
  std::vector<std::string> attacker_addresses(int block, int count, const std::string& folder,
                                              const std::string& network = "10.77") {
    std::vector<std::string> addresses;
    std::string batch = folder + "/addresses." + std::to_string(block);
    std::ofstream out(batch);
    const char* length = network == "10.77" ? "/16" : "/32";
    for (int i = 0; i < count; ++i) {
      addresses.push_back(network + "." + std::to_string(block + i / 250) + "." + std::to_string(1 + i % 250));
      out << "addr add " << addresses.back() << length << " dev " << name(kAttacker) << "\n";
    }
    out.close();
    if (!testing_support::run_quietly("ip -n " + name(kAttacker) + " -batch " + batch))
      addresses.clear();
    return addresses;
  }
};

// The rendezvous server on the internet: registers the device, runs its NAT
// test, takes channel lists and heartbeats, refuses every login check
// (nobody has told it of a viewer) unless told to accept them, and offers no
// update, each answer one round trip after its question came, later, or
// never.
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

  // When login and update checks are answered: ms after they came, or
  // kServerSilent.
  std::atomic<int> answer_after_ms{kInternetRoundTripMs};
  // The status of its login answers: 1 refused, 0 accepted (a viewer that
  // logged in to the service asked for the session).
  std::atomic<int> login_status{1};

  // Asks the device for a session, as the server does for a viewer.
  void request_session(const Bytes& payload) {
    send_datagram(socket_, rdv_bytes(kSessionRequest, payload), endpoint(kDeviceIp, kDeviceUdpPort));
  }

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
        return answer_later(rdv_bytes(kUpdateAnswer, reply), sender);
      case kLoginCheck:
        return answer_later(rdv_bytes(kLoginAnswer, {uint8_t(login_status.load())}), sender);
      default:
        return;
    }
  }

  void answer_later(const Bytes& datagram, Endpoint to) {
    int after = answer_after_ms.load();
    if (after == kServerSilent) return;
    std::lock_guard<std::mutex> guard(lock_);
    late_answers_.emplace_back([this, datagram, to, after] {
      std::this_thread::sleep_for(std::chrono::milliseconds(after));
      send_datagram(socket_, datagram, to);
    });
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
// server's address and port. Blind to the device's questions, it sends one
// forged answer to every port the device may ask from.
class Forger {
 public:
  Forger() : socket_(bound_udp_socket(kRendezvousIp, kRendezvousPort)) {}
  ~Forger() {
    if (socket_ >= 0) close(socket_);
  }
  bool bound() const { return socket_ >= 0; }

  void send(int code, const Bytes& payload, int device_port = kDeviceUdpPort) {
    send_datagram(socket_, rdv_bytes(code, payload), endpoint(kDeviceIp, device_port));
  }

  // One datagram to each port 1024..65535 of the device, `after` from now,
  // from a thread of its own; joined by the returned thread's owner.
  std::thread spray_after(std::chrono::milliseconds after, int code, const Bytes& payload) {
    return std::thread([this, after, datagram = rdv_bytes(code, payload)] {
      std::this_thread::sleep_for(after);
      for (int port = 1024; port <= 65535; ++port)
        send_datagram(socket_, datagram, endpoint(kDeviceIp, port));
    });
  }
  // The same to the given ports only, until `stop` is set.
  std::thread spray_ports_after(std::chrono::milliseconds after, int code, const Bytes& payload,
                                std::vector<int> ports, const std::atomic<bool>& stop) {
    return std::thread([this, after, datagram = rdv_bytes(code, payload), ports = std::move(ports), &stop] {
      std::this_thread::sleep_for(after);
      for (size_t i = 0; i < ports.size() && !(i % 256 == 0 && stop.load()); ++i)
        send_datagram(socket_, datagram, endpoint(kDeviceIp, ports[i]));
    });
  }

 private:
  int socket_;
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
  // Whether the log holds `text` within `limit` (some lines follow the
  // reply they are about).
  bool logged_within(const std::string& text, std::chrono::milliseconds limit) const {
    for (auto end = std::chrono::steady_clock::now() + limit; log().find(text) == std::string::npos;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // A session request in the server's name that names `shim` as the
  // viewer, answered as a viewer does; then a command connection over the
  // device's bridge. Null when the device set up no session.
  std::unique_ptr<UdtCommandConnection> forged_session(Forger& forger, UdtShim& shim,
                                                        uint32_t id) {
    return session_through(shim, id, [&](const Bytes& request) { forger.send(kSessionRequest, request); });
  }
  // The same asked for by the rendezvous server itself.
  std::unique_ptr<UdtCommandConnection> genuine_session(UdtShim& shim, uint32_t id) {
    return session_through(shim, id, [&](const Bytes& request) { host_->request_session(request); });
  }
  std::unique_ptr<UdtCommandConnection> session_through(UdtShim& shim, uint32_t id,
                                                         const std::function<void(const Bytes&)>& request) {
    request(session_request_payload(id, shim.public_endpoint(), Endpoint{}, 0));
    if (!shim.wait_for(kProbe, 1, 2000)) return nullptr;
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
  void guesses_from_many(int addresses, const std::string& network = "10.77", bool owner_known = false);

  testing_support::TempDir folder_;
  std::unique_ptr<AttackedLan> lan_;
  std::unique_ptr<RendezvousHostDouble> host_;
  std::unique_ptr<Program> program_;
  std::string uid_;
};

// Logins of types 1 and 2 in the server's name: straight over the LAN they
// are not even asked about; a session towards the attacker is refused; one
// towards a host of the attacker's on the internet is taken, but the login
// check behind it takes no forged "login ok", sent to every port of the
// device, whether the server answers in time, late or never.
TEST_F(ProgramLanAttackTest, ForgedRendezvousAnswersLogNobodyIn) {
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  Forger forger;
  ASSERT_TRUE(forger.bound());

  // Straight over the LAN.
  for (uint32_t type : {1u, 2u}) {
    NvViewer attacker(kCommandPort, {kAttackerIp, nullptr, kDeviceIp});
    ASSERT_TRUE(attacker.connected());
    LoginReply reply = attacker.login(0, "guessed", uid_, type);
    EXPECT_EQ(reply.result, 4) << "type " << type << " over the LAN";
  }
  EXPECT_EQ(host_->count(kLoginCheck), 0) << "nothing to ask the server about";

  UDT::startup();
  {
    uint32_t id = 0x5eed0001;
    // A session towards the attacker itself.
    {
      UdtShim shim(kAttackerIp, kAttackerIp);
      EXPECT_EQ(forged_session(forger, shim, id), nullptr) << "a session towards the LAN";
      EXPECT_NE(log().find("session " + std::to_string(id) + " refused: viewer " + kAttackerIp),
                std::string::npos)
          << log();
      ++id;
    }
    // Towards the attacker's host on the internet, with the server answering
    // one round trip late, later than the check's first try, and never.
    for (int answer_after : {kInternetRoundTripMs, 1000, kServerSilent}) {
      host_->answer_after_ms = answer_after;
      ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
      UdtShim shim(kInternetViewerIp, kInternetViewerIp);
      ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
      auto connection = forged_session(forger, shim, id++);
      ASSERT_NE(connection, nullptr) << "the device took no session towards the internet";
      int checks = host_->count(kLoginCheck);
      std::thread spray = forger.spray_after(50ms, kLoginAnswer, {0});
      LoginReply reply = connection->nv.login(0, "guessed", uid_, 2, 0, 5000);
      spray.join();
      EXPECT_EQ(reply.result, 4) << "the server answering after " << answer_after << " ms";
      host_->wait_for(kLoginCheck, checks + 2, 1s);
      EXPECT_EQ(host_->count(kLoginCheck), checks + 2) << "the login was asked about once, from two ports";
    }
    std::istringstream lines(log());
    int refusals = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("login check refused: ", 0) != 0) continue;
      ++refusals;
      std::printf("%s\n", line.c_str());
    }
    EXPECT_EQ(refusals, 3) << "each logged once";

    // The same way in, with the password: the way did reach the login.
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
    UdtShim shim(kInternetViewerIp, kInternetViewerIp);
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
    auto connection = forged_session(forger, shim, id++);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->nv.login(0, kPassword, uid_, 0, 0, 5000).result, 0);
  }
  UDT::cleanup();

  // An update check (the library's, asked from the device's network) while
  // an offer is sent to every port: never taken, answered or not.
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kDevice));
  Bytes offer = {1};
  put_text(offer, "http://update.duskwaterco.com/forged", 256);
  for (int answer_after : {kInternetRoundTripMs, kServerSilent}) {
    host_->answer_after_ms = answer_after;
    std::thread spray = forger.spray_after(50ms, kUpdateAnswer, offer);
    char url[256] = "x";
    const char model[16] = "PCCAM";
    int result = rendezvous_update_check_at(endpoint(kRendezvousIp, kRendezvousPort), model, 2, url);
    spray.join();
    EXPECT_EQ(result, kCheckRefused) << "the server answering after " << answer_after << " ms";
    EXPECT_STREQ(url, "");
  }

  // A registration answer in the server's name that makes the attacker the
  // server: the device may not send its channel list there.
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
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
  std::vector<std::string> sources = {kAttackerIp};
  if (addresses > 1) sources = lan_->attacker_addresses(3, addresses, folder_.path());
  ASSERT_EQ(int(sources.size()), addresses);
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

// A connection from `source` to the device's command port, not waited for;
// -1 when no socket could be had.
int open_from(const std::string& source) {
  sockaddr_in from = socket_address(endpoint(source.c_str(), 0));
  sockaddr_in device = socket_address(endpoint(kDeviceIp, kCommandPort));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    close(fd);
    return -1;
  }
  connect(fd, reinterpret_cast<sockaddr*>(&device), sizeof device);
  return fd;
}

// Sends all of `bytes` once the connection is up (within about 2 s).
void send_when_connected(int fd, const Bytes& bytes) {
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 2000) != 1) return;
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

Bytes login_frame(const std::string& password, const std::string& uid) {
  Bytes payload = NvViewer::login_payload(0, password, uid, 0);
  Bytes frame = {'N', 'V', 65, 0};
  put_u32(frame, uint32_t(payload.size()));
  put_u32(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Wrong passwords from many addresses, past the ceiling over all of them,
// then a burst of guesses that do not wait for their answers: the owner's
// right password, from the device itself, is taken at once, and once the
// attacker goes, so do the threads its waiting guesses held.
TEST_F(ProgramLanAttackTest, GuessesFromManyAddressesNeverShutTheOwnerOut) {
  std::vector<std::string> first = lan_->attacker_addresses(1, 20, folder_.path());
  std::vector<std::string> second = lan_->attacker_addresses(2, 100, folder_.path());
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), 100u);
  long threads_before = program_->status_value("Threads");

  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  int refused = 0;
  for (int i = 0; i < 60; ++i) {
    NvViewer guesser(kCommandPort, {first[size_t(i % 20)], nullptr, kDeviceIp});
    refused += guesser.login(0, "guess-" + std::to_string(i), uid_, 0).result == 2 ? 1 : 0;
  }
  EXPECT_EQ(refused, 60) << "the first three of each address are answered at once";

  std::vector<int> guesses;
  Bytes wrong = login_frame("guessed-again", uid_);
  for (int i = 0; i < 500; ++i) guesses.push_back(open_from(second[size_t(i % 100)]));
  for (int fd : guesses)
    if (fd >= 0) send_when_connected(fd, wrong);
  long threads_during = program_->status_value("Threads");

  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kDevice));
  auto start = std::chrono::steady_clock::now();
  NvViewer owner(kCommandPort);
  ASSERT_TRUE(owner.connected());
  LoginReply reply = owner.login(0, kPassword, uid_, 0, 0, 2000);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(reply.result, 0) << "the owner's login, " << took.count() << " ms";
  threads_during = std::max(threads_during, program_->status_value("Threads"));

  for (int fd : guesses)
    if (fd >= 0) close(fd);
  long threads_after = program_->status_value("Threads");
  for (int waited = 0; waited < 20000 && threads_after > threads_before * 11 / 10; waited += 250) {
    std::this_thread::sleep_for(250ms);
    threads_after = program_->status_value("Threads");
  }
  EXPECT_LE(threads_after, threads_before * 11 / 10)
      << threads_before << " threads before, " << threads_during << " during";
  std::printf("owner's login in %ld ms; threads %ld -> %ld -> %ld\n", long(took.count()),
              threads_before, threads_during, threads_after);
}

// Connections opened as fast as the attacker can from 1000 addresses, each
// trickling a byte now and then and opened again as soon as the device ends
// it: viewers whose login comes 150 ms after their connection (as over a
// bridge) all log in within a second.
TEST_F(ProgramLanAttackTest, ChurnFromManyAddressesKeepsNoViewerOut) {
  std::vector<std::string> sources = lan_->attacker_addresses(4, 1000, folder_.path(), kRoutedNetwork);
  ASSERT_EQ(sources.size(), 1000u);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  std::atomic<bool> stop{false};
  std::atomic<long> opened{0};
  // Each thread holds up to 500 connections, trickles a byte into each
  // every second, and replaces every one the device ends at once.
  auto churn = [&](size_t first) {
    std::vector<pollfd> open;
    size_t next = first;
    auto open_one = [&]() -> int {
      int fd = open_from(sources[next % sources.size()]);
      next += 2;
      if (fd >= 0) ++opened;
      return fd;
    };
    auto trickled = std::chrono::steady_clock::now();
    while (!stop.load()) {
      while (open.size() < 500) {
        int fd = open_one();
        if (fd < 0) break;
        open.push_back(pollfd{fd, POLLIN, 0});
      }
      if (poll(open.data(), open.size(), 10) > 0) {
        for (pollfd& p : open) {
          if (!p.revents) continue;
          char byte;
          if (recv(p.fd, &byte, 1, MSG_DONTWAIT) > 0) continue;  // a keep-alive
          close(p.fd);
          p.fd = open_one();
          p.revents = 0;
        }
        std::erase_if(open, [](const pollfd& p) { return p.fd < 0; });
      }
      if (std::chrono::steady_clock::now() - trickled > 1s) {
        for (const pollfd& p : open) send(p.fd, "N", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        trickled = std::chrono::steady_clock::now();
      }
    }
    for (const pollfd& p : open) close(p.fd);
  };
  std::thread churners[] = {std::thread(churn, 0), std::thread(churn, 1)};
  std::this_thread::sleep_for(1s);

  int logged_in = 0;
  std::string seen;
  for (int i = 0; i < 10; ++i) {
    auto start = std::chrono::steady_clock::now();
    NvViewer viewer(kCommandPort, {kLanViewerIp, nullptr, kDeviceIp});
    auto connected = std::chrono::steady_clock::now() - start;
    if (!viewer.connected()) continue;
    std::this_thread::sleep_for(150ms);
    int result = viewer.login(0, kPassword, uid_, 0, 0, 1000).result;
    logged_in += result == 0 ? 1 : 0;
    seen += " " + std::to_string(result) + "@" +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(connected).count());
  }
  stop = true;
  for (std::thread& t : churners) t.join();
  EXPECT_EQ(logged_in, 10);
  std::printf("%ld connections opened by the attacker; %d of 10 viewers logged in (result@connect ms:%s)\n",
              opened.load(), logged_in, seen.c_str());
}

// Raises the test's own limit of open files, for attacks of many
// connections at once.
void allow_many_files() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
  setrlimit(RLIMIT_NOFILE, &files);
}

// The result of the login reply among what a connection received, or -1
// while none came whole.
int login_result_in(const Bytes& received) {
  for (size_t at = 0; at + 13 <= received.size(); ++at)
    if (received[at] == 'N' && received[at + 1] == 'V' && received[at + 2] == 66) return received[at + 12];
  return -1;
}

// Guesses from `sources`, round the sources in turn, each on a
// connection of its own that sends its login at once and waits for the
// answer; `in_flight` of them at a time, for `length`. How many were
// answered as wrong and how many let in (accepted, or right but no slot
// free), and when, from the start. `login` gives the login frame of a
// source's next guess from the wrong ones answered to it so far; a source
// let in guesses no more.
struct GuessRun {
  long opened = 0;  // connections
  long sent = 0;
  std::vector<long> answered_at_ms;
  std::vector<long> let_in_at_ms;
};
using GuessFrames = std::function<const Bytes&(size_t source, int answered)>;
GuessRun guess_from(const std::vector<std::string>& sources, const GuessFrames& login, size_t in_flight,
                    std::chrono::milliseconds length) {
  struct Guess {
    int fd;
    bool sent;
    Bytes received;
    std::chrono::steady_clock::time_point opened;
    size_t source;
  };
  GuessRun run;
  std::vector<Guess> guesses;
  std::vector<int> answered(sources.size(), 0);
  std::vector<bool> let_in(sources.size(), false);
  size_t next = 0;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  while (elapsed() < length) {
    while (guesses.size() < in_flight) {
      size_t source = next++ % sources.size();
      if (let_in[source]) continue;
      int fd = open_from(sources[source]);
      if (fd < 0) break;
      ++run.opened;
      guesses.push_back(Guess{fd, false, {}, std::chrono::steady_clock::now(), source});
    }
    std::vector<pollfd> fds;
    for (const Guess& g : guesses) fds.push_back(pollfd{g.fd, short(g.sent ? POLLIN : POLLOUT), 0});
    poll(fds.data(), fds.size(), 20);
    for (size_t i = 0; i < guesses.size(); ++i) {
      Guess& g = guesses[i];
      bool done = std::chrono::steady_clock::now() - g.opened > 12s;
      if (fds[i].revents & (POLLERR | POLLHUP)) done = true;
      if (!g.sent && (fds[i].revents & POLLOUT)) {
        const Bytes& frame = login(g.source, answered[g.source]);
        g.sent = send(g.fd, frame.data(), frame.size(), MSG_NOSIGNAL) == long(frame.size());
        ++run.sent;
        done = done || !g.sent;
      } else if (g.sent && (fds[i].revents & POLLIN)) {
        uint8_t buffer[4096];
        long n = recv(g.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) g.received.insert(g.received.end(), buffer, buffer + n);
        if (n == 0) done = true;
        int result = login_result_in(g.received);
        long at = long(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count());
        if (result == 2) {
          run.answered_at_ms.push_back(at);
          ++answered[g.source];
        }
        if (result == 0 || result == 3) {
          run.let_in_at_ms.push_back(at);
          let_in[g.source] = true;
        }
        done = done || result >= 0;
      }
      if (done) {
        close(g.fd);
        g.fd = -1;
      }
    }
    std::erase_if(guesses, [](const Guess& g) { return g.fd < 0; });
  }
  for (const Guess& g : guesses) close(g.fd);
  return run;
}
GuessRun guess_from(const std::vector<std::string>& sources, const Bytes& wrong, size_t in_flight,
                    std::chrono::milliseconds length) {
  return guess_from(sources, [&](size_t, int) -> const Bytes& { return wrong; }, in_flight, length);
}

// Wrong passwords from many addresses without waiting for their answers:
// in the first 20 s no more are answered than each address's free ones and
// the shared pace's; meanwhile the owner, from an address of the LAN,
// logs in within 2 s each time, also right after mistyping three times.
// With `owner_known`, the owner's address logged in once before the attack
// (as the owner's phone does every day); without it, the owner is as new
// to the device as every attacking address.
void ProgramLanAttackTest::guesses_from_many(int addresses, const std::string& network,
                                             bool owner_known) {
  constexpr int kFreeGuesses = 3;
  constexpr int kPacePerSecond = 10;  // far above the shared pace, as a bound
  constexpr auto kLength = 20s;
  constexpr size_t kInFlight = 100;
  std::vector<std::string> sources = lan_->attacker_addresses(10, addresses, folder_.path(), network);
  ASSERT_EQ(int(sources.size()), addresses);
  allow_many_files();
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  if (owner_known) {
    NvViewer earlier(kCommandPort, {kLanViewerIp, nullptr, kDeviceIp});
    ASSERT_EQ(earlier.login(0, kPassword, uid_, 0).result, 0);
  }

  std::atomic<bool> attacking{true};
  std::vector<std::string> owner_logins;
  long slowest_owner_ms = 0;
  int owner_refused = 0;
  std::thread owner([&] {
    for (int round = 0; attacking.load(); ++round) {
      bool typos = round % 2 == 1;
      if (typos) {
        for (int i = 0; i < 3; ++i) {
          NvViewer typing(kCommandPort, {kLanViewerIp, nullptr, kDeviceIp});
          typing.login(0, "only-the-owner-know", uid_, 0, 0, 3000);
        }
      }
      // The login is timed from its connection (which a flood of
      // connections may queue in the system, a matter of its own).
      auto start = std::chrono::steady_clock::now();
      NvViewer viewer(kCommandPort, {kLanViewerIp, nullptr, kDeviceIp});
      auto connected = std::chrono::steady_clock::now();
      int result = viewer.login(0, kPassword, uid_, 0, 0, 5000).result;
      auto ms = [](auto d) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
      long took = ms(std::chrono::steady_clock::now() - connected);
      owner_refused += result == 0 ? 0 : 1;
      slowest_owner_ms = std::max(slowest_owner_ms, took);
      owner_logins.push_back(std::string(typos ? "after typos " : "") + std::to_string(result) + "@" +
                             std::to_string(took) + "ms (connected in " + std::to_string(ms(connected - start)) +
                             " ms)");
      std::this_thread::sleep_for(1s);
    }
  });
  GuessRun run = guess_from(sources, login_frame("guessed", uid_), kInFlight, kLength);
  attacking = false;
  owner.join();

  long answered = long(run.answered_at_ms.size());
  long bound = long(addresses) * kFreeGuesses + kPacePerSecond * 20;
  std::string seen;
  for (const std::string& l : owner_logins) seen += " " + l;
  EXPECT_LE(answered, bound) << run.sent << " guesses sent";
  std::string owner_lines;
  std::istringstream all(log());
  for (std::string line; std::getline(all, line);)
    if (line.find(kLanViewerIp) != std::string::npos || line.find("too many connections") != std::string::npos)
      owner_lines += "\n  " + line;
  EXPECT_EQ(owner_refused, 0) << seen << owner_lines;
  EXPECT_LE(slowest_owner_ms, 2000) << seen;
  EXPECT_GE(owner_logins.size(), 4u) << seen;
  std::printf("%d addresses: %ld guesses sent, %ld answered in 20 s (bound %ld); owner:%s\n", addresses,
              run.sent, answered, bound, seen.c_str());
}

TEST_F(ProgramLanAttackTest, GuessesFromThreeHundredAddressesGoNoFasterThanThePace) {
  guesses_from_many(300);
}

// From a /16 behind the router, more addresses than the device has
// neighbour entries. Each of them connects as seldom as a newcomer does, so
// only the owner's address having logged in before tells the owner apart.
TEST_F(ProgramLanAttackTest, GuessesFromThreeThousandAddressesGoNoFasterThanThePace) {
  guesses_from_many(3000, kRoutedNetwork, true);
}

// Sessions in the server's name, relay only, through a relay of the
// attacker's on the internet, each naming another invented viewer: the
// device exchanged datagrams only with the relay, so their wrong passwords
// are counted under it, as if from one address.
TEST_F(ProgramLanAttackTest, ViewersInventedBehindOneRelayAreSlowedAsOne) {
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  Forger forger;
  ASSERT_TRUE(forger.bound());
  constexpr int kSessions = 7;
  UDT::startup();
  std::vector<std::chrono::steady_clock::time_point> answered_at;
  {
    ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
    RelayDouble relay(kRelayIp);
    for (int i = 0; i < kSessions; ++i) {
      ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
      UdtShim shim(kInternetViewerIp, kInternetViewerIp);
      uint32_t id = 0x7e1a0001 + uint32_t(i);
      Endpoint invented = endpoint(("203.0.113." + std::to_string(11 + i)).c_str(), 5000);
      Endpoint relay_at = relay.endpoint();
      constexpr int kRelayOnly = 1;
      ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
      forger.send(kSessionRequest, session_request_payload(id, invented, relay_at, kRelayOnly));
      ASSERT_TRUE(relay.wait_for(84, size_t(i + 1), 3000)) << "session " << i;
      Bytes id_payload;
      put_u32(id_payload, id);
      shim.send(85, id_payload, relay_at);
      ASSERT_TRUE(shim.wait_for(86, 1, 3000)) << "session " << i;
      shim.route_relayed(relay_at, id, 0);
      auto connection = command_connection_through(shim);
      ASSERT_NE(connection, nullptr) << "session " << i;
      EXPECT_EQ(connection->nv.login(0, "guessed-" + std::to_string(i), uid_, 0, 0, 15000).result, 2);
      answered_at.push_back(std::chrono::steady_clock::now());
    }
  }
  UDT::cleanup();
  ASSERT_EQ(answered_at.size(), size_t(kSessions));
  // The first three are free; the fourth waits the relay's first delay
  // (1 s) from the answer before, each further one twice as long.
  const long kDelays[] = {0, 0, 0, 1000, 2000, 4000, 8000};
  for (int i = 3; i < kSessions; ++i) {
    auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(answered_at[size_t(i)] -
                                                                      answered_at[size_t(i - 1)]);
    EXPECT_GE(apart.count(), kDelays[i] - 50) << "guess " << i + 1 << " behind the relay";
  }
  EXPECT_NE(log().find(std::string("from 203.0.113.11:5000 through a relay at ") + kRelayIp), std::string::npos)
      << log();
}

// Forged "login ok" answers sprayed at a share of the ports of the device,
// while the server answers late or never: none is taken, whether the spray
// covers 5% or half of the ports.
TEST_F(ProgramLanAttackTest, PartialSpraysOfLoginAnswersLogNobodyIn) {
  constexpr int kTries = 100;
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  Forger forger;
  ASSERT_TRUE(forger.bound());
  std::mt19937 random(54);
  std::string text = uid_;
  // The checks run in this process: their refusals are counted, not printed.
  std::atomic<int> refusal_lines{0};
  set_server_log_sink([&](std::string_view) { ++refusal_lines; });
  for (int answer_after : {1100, kServerSilent}) {
    host_->answer_after_ms = answer_after;
    for (int percent : {5, 50}) {
      int accepted = 0;
      for (int i = 0; i < kTries; ++i) {
        std::vector<int> ports;
        for (int port = 1024; port <= 65535; ++port)
          if (int(random() % 100) < percent) ports.push_back(port);
        ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
        std::atomic<bool> checked{false};
        std::thread spray = forger.spray_ports_after(20ms, kLoginAnswer, {0}, ports, checked);
        ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kDevice));
        int result = rendezvous_login_check_at(endpoint(kRendezvousIp, kRendezvousPort), text.c_str(),
                                               kLoginCheckKindPassword, "guessed");
        // What the forger sends once the check is over hits nothing.
        checked = true;
        spray.join();
        accepted += result == kCheckAccepted ? 1 : 0;
      }
      EXPECT_EQ(accepted, 0) << percent << "% of the ports, the server answering after " << answer_after
                             << " ms";
    }
  }
  set_server_log_sink(nullptr);
  std::printf("%d lines about refused checks\n", refusal_lines.load());
}

// A viewer's application opens 40 connections at once and logs in on
// each: every one is answered (the channel's five slots, then "full"),
// none is reset.
TEST_F(ProgramLanAttackTest, AViewersBurstOfFortyConnectionsIsServed) {
  constexpr int kBurst = 40;
  allow_many_files();
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  std::vector<int> fds;
  for (int i = 0; i < kBurst; ++i) fds.push_back(open_from(kLanViewerIp));
  Bytes login = login_frame(kPassword, uid_);
  for (int fd : fds)
    if (fd >= 0) send_when_connected(fd, login);
  int answered = 0, logged_in = 0;
  for (int fd : fds) {
    Bytes received;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (fd >= 0 && login_result_in(received) < 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      uint8_t buffer[4096];
      long n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
    int result = login_result_in(received);
    answered += result >= 0 ? 1 : 0;
    logged_in += result == 0 ? 1 : 0;
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  EXPECT_EQ(answered, kBurst) << "connections reset instead of served";
  EXPECT_EQ(logged_in, 5) << "the channel's client slots";
  EXPECT_TRUE(logged_within("login accepted (type 0) on channel 0 from " + std::string(kLanViewerIp), 5s)) << log();
}

// Two threads of the attacker's open connections from `sources` as fast as
// they can and close them 200 at a time, for `length`; `opened` counts them.
// The attacker is another host with processors of its own: here it shares
// the device's, so it takes only the time the device leaves idle, never
// the device's own (which a few processors would otherwise lose to it).
std::vector<std::thread> flood_of_connections(const std::vector<std::string>& sources,
                                              std::chrono::milliseconds length, std::atomic<long>& opened) {
  auto flood = [&sources, &opened, end = std::chrono::steady_clock::now() + length](size_t first) {
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    std::vector<int> open;
    size_t next = first;
    while (std::chrono::steady_clock::now() < end) {
      int fd = open_from(sources[next % sources.size()]);
      next += 2;
      if (fd >= 0) {
        ++opened;
        open.push_back(fd);
      }
      if (open.size() >= 200) {
        for (int f : open) close(f);
        open.clear();
      }
    }
    for (int f : open) close(f);
  };
  std::vector<std::thread> flooders;
  flooders.emplace_back(flood, 0);
  flooders.emplace_back(flood, 1);
  return flooders;
}

// Connections opened as fast as the attacker can from 200 addresses for a
// minute: the log grows by a few lines a second, however many it refuses or
// ends unlogged in (at most one line per source per 10 s and a summary a
// second).
TEST_F(ProgramLanAttackTest, AFloodOfConnectionsWritesAFewLinesASecond) {
  constexpr auto kLength = 60s;
  constexpr auto kBurst = 5s;
  std::vector<std::string> sources = lan_->attacker_addresses(4, 200, folder_.path());
  ASSERT_EQ(sources.size(), 200u);
  allow_many_files();
  auto lines = [this] {
    std::string text = log();
    return long(std::count(text.begin(), text.end(), '\n'));
  };
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  long before = lines();
  std::atomic<long> opened{0};
  size_t log_before = log().size();
  std::vector<std::thread> flooders = flood_of_connections(sources, kLength, opened);
  // Past the first seconds' burst of named lines, the steady rate.
  std::this_thread::sleep_for(kBurst);
  long after_burst = lines();
  for (std::thread& t : flooders) t.join();
  long steady = lines() - after_burst;
  long during = lines() - before;
  // The kinds of line written meanwhile (numbers left out), most frequent
  // first, to tell what fills the log.
  std::map<std::string, int> kinds;
  std::istringstream written(log().substr(log_before));
  for (std::string line; std::getline(written, line);) {
    std::erase_if(line, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    ++kinds[line.substr(0, 60)];
  }
  std::string most;
  for (const auto& [kind, count] : kinds) most += "\n  " + std::to_string(count) + " x " + kind;
  // Under 200 lines in the minute, and after the first seconds at a rate
  // that keeps any longer flood under that bound a minute too.
  constexpr long kSteadySeconds = std::chrono::duration_cast<std::chrono::seconds>(kLength - kBurst).count();
  EXPECT_LT(steady, 200 * kSteadySeconds / 60) << opened.load() << " connections opened" << most;
  EXPECT_LT(during, 200) << most;
  std::printf("%ld connections opened in a minute; %ld lines logged, %ld after the first %ld s\n",
              opened.load(), during, steady, long(kBurst.count()));
}

// A host of the LAN sends junk: 200 one-byte datagrams a second from its
// own address to random ports of the device, until `stop` is set.
std::thread junk_to_random_ports(int socket, const std::atomic<bool>& stop) {
  return std::thread([socket, &stop] {
    std::mt19937 random(61);
    while (!stop.load()) {
      for (int i = 0; i < 20; ++i)
        send_datagram(socket, {0x4a}, endpoint(kDeviceIp, 1 + int(random() % 65535)));
      std::this_thread::sleep_for(100ms);
    }
  });
}

// Junk on random ports (not in the server's name, nothing forged) during
// genuine logins of types 1 and 2: every one gets in.
TEST_F(ProgramLanAttackTest, JunkOnRandomPortsKeepsNoRemoteLoginOut) {
  constexpr int kLogins = 6;
  host_->login_status = 0;
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  int junk_socket = bound_udp_socket(kAttackerIp, 0);
  ASSERT_GE(junk_socket, 0);
  std::atomic<bool> stop{false};
  std::thread junk = junk_to_random_ports(junk_socket, stop);
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
  int accepted = 0;
  std::string seen;
  UDT::startup();
  for (int i = 0; i < kLogins; ++i) {
    UdtShim shim(kInternetViewerIp, kInternetViewerIp);
    auto connection = genuine_session(shim, 0x6a0c0001 + uint32_t(i));
    if (!connection) {
      seen += " no session";
      continue;
    }
    uint32_t type = 1 + uint32_t(i % 2);
    int result = connection->nv.login(0, type == 2 ? "the-account-password" : "", uid_, type, 0, 5000).result;
    accepted += result == 0 ? 1 : 0;
    seen += " type " + std::to_string(type) + ": " + std::to_string(result);
  }
  UDT::cleanup();
  stop = true;
  junk.join();
  close(junk_socket);
  EXPECT_EQ(accepted, kLogins) << seen << "\n" << log();
  std::printf("logins during junk:%s\n", seen.c_str());
}

// A server across the world, answering 900 ms after each question: a login
// of type 1 or 2 is still done within 2 s, as both askings go out at once.
TEST_F(ProgramLanAttackTest, ARemoteLoginWithASlowServerIsDoneWithinTwoSeconds) {
  host_->login_status = 0;
  host_->answer_after_ms = 900;
  UDT::startup();
  for (uint32_t type : {1u, 2u}) {
    UdtShim shim(kInternetViewerIp, kInternetViewerIp);
    auto connection = genuine_session(shim, 0x6a0c0100 + type);
    ASSERT_NE(connection, nullptr) << "type " << type;
    auto start = std::chrono::steady_clock::now();
    int result = connection->nv.login(0, type == 2 ? "the-account-password" : "", uid_, type, 0, 5000).result;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(result, 0) << "type " << type << "\n" << log();
    EXPECT_LT(took.count(), 2000) << "type " << type;
    std::printf("type %u login with the server answering after 900 ms: %ld ms\n", type, long(took.count()));
  }
  UDT::cleanup();
}

// A session through `relay` in the service's name, relay only, naming
// `viewer` as its viewer, and a command connection over it from `shim`.
// Null when the device set up none.
std::unique_ptr<UdtCommandConnection> relayed_connection(Forger& service, RelayDouble& relay, UdtShim& shim,
                                                         uint32_t id, Endpoint viewer) {
  constexpr int kRelayOnly = 1;
  service.send(kSessionRequest, session_request_payload(id, viewer, relay.endpoint(), kRelayOnly));
  Bytes id_payload;
  put_u32(id_payload, id);
  shim.send(85, id_payload, relay.endpoint());
  if (!shim.wait_for(86, 1, 3000)) return nullptr;
  shim.route_relayed(relay.endpoint(), id, 0);
  return command_connection_through(shim);
}

// The service's relay carries every viewer it cannot bring in directly,
// a guesser's sessions too. The attacker keeps three wrong logins in flight
// through it while the owner, who logged in through it before, logs in
// through it again every second or so, every other time after two typos:
// each of the owner's logins is answered at once, and none of them frees
// the relay's guesses (the relay never counts as logged in lately): those
// keep the relay's turns.
TEST_F(ProgramLanAttackTest, AGuesserThroughTheServicesRelayKeepsNoRelayedViewerOut) {
  constexpr auto kLength = 12s;
  constexpr int kInFlight = 3;
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  // Sent from the server's address: the sessions of the service.
  Forger service;
  ASSERT_TRUE(service.bound());
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kInternet));
  UDT::startup();
  std::atomic<uint32_t> next_id{0x5e1a0001};
  std::atomic<int> guesses_answered{0}, guesses_sent{0};
  std::vector<std::string> owner_logins;
  long slowest_owner_ms = 0;
  int owner_refused = 0;
  {
    RelayDouble relay(kRelayIp);
    // A login on a session of its own: its result (-1 when no session came
    // up) and how long its answer took.
    auto relayed_login = [&](Endpoint viewer, const std::string& password) -> std::pair<int, long> {
      UdtShim shim(kInternetViewerIp, kInternetViewerIp);
      auto connection = relayed_connection(service, relay, shim, next_id++, viewer);
      if (!connection) return {-1, 0};
      auto start = std::chrono::steady_clock::now();
      int result = connection->nv.login(0, password, uid_, 0, 0, 12000).result;
      return {result, long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start).count())};
    };
    Endpoint owner = endpoint(kInternetViewerIp, 5000);
    ASSERT_EQ(relayed_login(owner, kPassword).first, 0) << "the owner, before the attack" << log();

    std::atomic<bool> attacking{true};
    auto attack_end = std::chrono::steady_clock::now() + kLength;
    std::vector<std::thread> guessers;
    for (int g = 0; g < kInFlight; ++g)
      guessers.emplace_back([&, g] {
        for (int i = 0; attacking.load(); ++i) {
          Endpoint invented = endpoint(("203.0.113." + std::to_string(11 + g)).c_str(), 5000 + i);
          ++guesses_sent;
          if (relayed_login(invented, "guessed-" + std::to_string(i)).first == 2) ++guesses_answered;
        }
      });
    for (int round = 0; std::chrono::steady_clock::now() < attack_end; ++round) {
      std::this_thread::sleep_for(1s);
      bool typos = round % 2 == 1;
      for (int i = 0; typos && i < 2; ++i) relayed_login(owner, "only-the-owner-know");
      auto [result, took] = relayed_login(owner, kPassword);
      owner_refused += result == 0 ? 0 : 1;
      slowest_owner_ms = std::max(slowest_owner_ms, took);
      owner_logins.push_back(std::string(typos ? "after typos " : "") + std::to_string(result) + "@" +
                             std::to_string(took) + "ms");
    }
    attacking = false;
    for (std::thread& t : guessers) t.join();
  }
  UDT::cleanup();
  std::string seen;
  for (const std::string& l : owner_logins) seen += " " + l;
  EXPECT_EQ(owner_refused, 0) << seen << "\n" << log();
  EXPECT_LE(slowest_owner_ms, 1000) << seen;
  EXPECT_GE(owner_logins.size(), 6u) << seen;
  // Three free guesses, then turns 1, 2, 4 and 8 s apart: no more than
  // five more in the run, whatever the owner did meanwhile.
  EXPECT_LE(guesses_answered.load(), 3 + 5);
  std::printf("through the relay: %d guesses sent, %d answered; owner:%s\n", guesses_sent.load(),
              guesses_answered.load(), seen.c_str());
}

// Wrong passwords from 300 addresses, every tenth sending the right one as
// its fourth guess (again until it is answered): past the free guesses no
// password is checked before a turn of the shared pace, right or wrong, so
// the right ones get in one a second at most.
TEST_F(ProgramLanAttackTest, ARightFourthGuessIsCheckedNoEarlierThanTheSharedPace) {
  constexpr int kAddresses = 300;
  constexpr auto kLength = 12s;
  std::vector<std::string> sources = lan_->attacker_addresses(10, kAddresses, folder_.path());
  ASSERT_EQ(int(sources.size()), kAddresses);
  allow_many_files();
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  Bytes wrong = login_frame("guessed", uid_), right = login_frame(kPassword, uid_);
  GuessRun run = guess_from(
      sources, [&](size_t source, int answered) -> const Bytes& { return source % 10 == 0 && answered == 3 ? right : wrong; },
      100, kLength);
  std::string let_in;
  for (long at : run.let_in_at_ms) let_in += " " + std::to_string(at) + "ms";
  EXPECT_LE(run.let_in_at_ms.size(), size_t(std::chrono::seconds(kLength).count()) + 1) << let_in;
  // A second apart on the device; as the load may hold an answer back, no
  // three within a second.
  for (size_t i = 2; i < run.let_in_at_ms.size(); ++i)
    EXPECT_GE(run.let_in_at_ms[i] - run.let_in_at_ms[i - 2], 1000) << "let in at" << let_in;
  std::printf("%ld guesses sent, %zu answered as wrong, %zu right ones let in, at%s\n", run.sent,
              run.answered_at_ms.size(), run.let_in_at_ms.size(), let_in.c_str());
}

// The login's result on `fd` once its reply came within `limit`, or -1.
int login_result_within(int fd, std::chrono::milliseconds limit) {
  Bytes received;
  for (auto end = std::chrono::steady_clock::now() + limit;
       login_result_in(received) < 0 && std::chrono::steady_clock::now() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) continue;
    uint8_t buffer[4096];
    long n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.insert(received.end(), buffer, buffer + n);
  }
  return login_result_in(received);
}

// A viewer's login with the password from `source`, timed from the start
// of its connection: the ms until it was accepted, or -1 when it was not
// (within 3 s).
long timed_login(const std::string& source, const std::string& uid) {
  auto start = std::chrono::steady_clock::now();
  int fd = open_from(source);
  if (fd < 0) return -1;
  send_when_connected(fd, login_frame(kPassword, uid));
  int result = login_result_within(fd, 3s);
  close(fd);
  long took = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                       .count());
  if (result != 0) std::fprintf(stderr, "login from %s: result %d after %ld ms\n", source.c_str(), result, took);
  return result == 0 ? took : -1;
}

// Logins answered within a second, and what each took (-1: not accepted).
struct ViewerLogins {
  int within_a_second = 0;
  std::string seen;
  void add(long took) {
    within_a_second += took >= 0 && took <= 1000 ? 1 : 0;
    seen += " " + std::to_string(took);
  }
};

// The process's CPU time in ms.
long cpu_ms_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::atol(field.c_str());
    if (i == 15) system = std::atol(field.c_str());
  }
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// The process's open descriptors.
long descriptors_of(pid_t pid) {
  long count = 0;
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(folder.c_str())) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count - 2;
}

// Connections opened and closed as fast as the attacker can from 200
// addresses for 30 s, none of which waits for its login: a viewer that
// logged in before and one new to the device (another new address each
// time) log in every second, and at least 9 of 10 of their logins are
// answered within a second of their connection's start.
TEST_F(ProgramLanAttackTest, ViewersLogInWithinASecondDuringAFloodOfConnectionsThatCloseAtOnce) {
  constexpr int kSeconds = 30;
  std::vector<std::string> sources = lan_->attacker_addresses(4, 200, folder_.path());
  std::vector<std::string> newcomers = lan_->attacker_addresses(9, kSeconds, folder_.path());
  ASSERT_EQ(sources.size(), 200u);
  ASSERT_EQ(newcomers.size(), size_t(kSeconds));
  allow_many_files();
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  ASSERT_GE(timed_login(kLanViewerIp, uid_), 0) << "the known viewer's first login";
  long cpu_before = cpu_ms_of(program_->pid());

  std::atomic<long> opened{0};
  std::vector<std::thread> flooders = flood_of_connections(sources, std::chrono::seconds(kSeconds), opened);
  ViewerLogins known, fresh;
  auto every_second = [&](ViewerLogins& logins, auto source_of) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSeconds; ++i) {
      auto due = start + std::chrono::seconds(i);
      // A login still waiting at its successor's time missed that one too.
      if (std::chrono::steady_clock::now() > due + 1s) {
        logins.add(-1);
        continue;
      }
      std::this_thread::sleep_until(due);
      logins.add(timed_login(source_of(i), uid_));
    }
  };
  std::thread known_viewer(every_second, std::ref(known), [](int) { return std::string(kLanViewerIp); });
  std::thread new_viewer(every_second, std::ref(fresh), [&](int i) { return newcomers[size_t(i)]; });
  known_viewer.join();
  new_viewer.join();
  for (std::thread& t : flooders) t.join();
  long cpu = cpu_ms_of(program_->pid()) - cpu_before;

  EXPECT_GE(known.within_a_second, kSeconds * 9 / 10) << "ms from the connect:" << known.seen;
  EXPECT_GE(fresh.within_a_second, kSeconds * 9 / 10) << "ms from the connect:" << fresh.seen;
  std::printf("%ld connections opened in %d s (the device used %ld ms of CPU); logins within a second: "
              "known %d, new %d of %d\n  known:%s\n  new:%s\n",
              opened.load(), kSeconds, cpu, known.within_a_second, fresh.within_a_second, kSeconds,
              known.seen.c_str(), fresh.seen.c_str());
}

// Closes the held connections that the device ended, waiting up to 10 ms
// for one to end.
void close_those_ended(std::vector<pollfd>& open) {
  if (poll(open.data(), open.size(), 10) <= 0) return;
  for (pollfd& p : open) {
    char byte;
    if (p.revents && recv(p.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
      close(p.fd);
      p.fd = -1;
    }
  }
  std::erase_if(open, [](const pollfd& p) { return p.fd < 0; });
}

// A host at an address that logged in before (a phone's old lease, any
// host behind a viewer's NAT) holds 100 connections that never log in,
// opening another as soon as the device ends one: a viewer that logged in
// before and one new to the device still log in, each time within 2 s.
TEST_F(ProgramLanAttackTest, AHostAtAKnownAddressHoldingAHundredConnectionsKeepsNoViewerOut) {
  constexpr size_t kHeld = 100;
  constexpr int kRounds = 5;
  std::vector<std::string> newcomers = lan_->attacker_addresses(9, kRounds, folder_.path());
  ASSERT_EQ(newcomers.size(), size_t(kRounds));
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  ASSERT_GE(timed_login(kAttackerIp, uid_), 0) << "the host's address logs in once";
  ASSERT_GE(timed_login(kLanViewerIp, uid_), 0) << "so does the known viewer's";

  std::atomic<bool> stop{false};
  std::atomic<long> held_most{0};
  std::thread host([&] {
    std::vector<pollfd> open;
    auto trickled = std::chrono::steady_clock::now();
    while (!stop.load()) {
      while (open.size() < kHeld) {
        int fd = open_from(kAttackerIp);
        if (fd < 0) break;
        open.push_back(pollfd{fd, POLLIN, 0});
      }
      close_those_ended(open);
      if (std::chrono::steady_clock::now() - trickled > 1s) {
        for (const pollfd& p : open) send(p.fd, "N", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        trickled = std::chrono::steady_clock::now();
        held_most = std::max(held_most.load(), long(open.size()));
      }
    }
    for (const pollfd& p : open) close(p.fd);
  });
  std::this_thread::sleep_for(2s);

  ViewerLogins known, fresh;
  int known_in = 0, fresh_in = 0;
  for (int i = 0; i < kRounds; ++i) {
    long took = timed_login(kLanViewerIp, uid_);
    known.add(took);
    known_in += took >= 0 && took <= 2000 ? 1 : 0;
    took = timed_login(newcomers[size_t(i)], uid_);
    fresh.add(took);
    fresh_in += took >= 0 && took <= 2000 ? 1 : 0;
    std::this_thread::sleep_for(1s);
  }
  stop = true;
  host.join();
  EXPECT_EQ(known_in, kRounds) << "ms from the connect:" << known.seen;
  EXPECT_EQ(fresh_in, kRounds) << "ms from the connect:" << fresh.seen;
  std::printf("the host held up to %ld connections; viewers' logins (ms from the connect): known%s, new%s\n",
              held_most.load(), known.seen.c_str(), fresh.seen.c_str());
}

// 1,500 connections held open in turn from 5,000 addresses the device has
// not seen (each sends nothing and is opened again as soon as the device
// ends it), for 10 s: a viewer that logged in before and one new to the
// device log in every second, each within a second at least 9 times of 10.
// (Fewer held than the system's queue of connections not yet taken: more
// keep it full, and a viewer's connection request is then dropped and sent
// again only a second later, a matter of its own.)
TEST_F(ProgramLanAttackTest, ViewersLogInDuringConnectionsHeldOpenFromFiveThousandAddresses) {
  constexpr int kSeconds = 10;
  constexpr size_t kHeld = 1500;
  std::vector<std::string> sources = lan_->attacker_addresses(20, 5000, folder_.path(), kRoutedNetwork);
  std::vector<std::string> newcomers = lan_->attacker_addresses(9, kSeconds, folder_.path());
  ASSERT_EQ(sources.size(), 5000u);
  ASSERT_EQ(newcomers.size(), size_t(kSeconds));
  allow_many_files();
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  ASSERT_GE(timed_login(kLanViewerIp, uid_), 0) << "the known viewer's first login";

  std::atomic<bool> stop{false};
  std::atomic<long> opened{0};
  std::thread holder([&] {
    std::vector<pollfd> open;
    for (size_t next = 0; !stop.load();) {
      while (open.size() < kHeld) {
        int fd = open_from(sources[next++ % sources.size()]);
        if (fd < 0) break;
        ++opened;
        open.push_back(pollfd{fd, POLLIN, 0});
      }
      close_those_ended(open);
    }
    for (const pollfd& p : open) close(p.fd);
  });
  std::this_thread::sleep_for(2s);

  ViewerLogins known, fresh;
  for (int i = 0; i < kSeconds; ++i) {
    auto due = std::chrono::steady_clock::now() + 1s;
    known.add(timed_login(kLanViewerIp, uid_));
    fresh.add(timed_login(newcomers[size_t(i)], uid_));
    std::this_thread::sleep_until(due);
  }
  stop = true;
  holder.join();
  EXPECT_GE(known.within_a_second, kSeconds * 9 / 10) << "ms from the connect:" << known.seen;
  EXPECT_GE(fresh.within_a_second, kSeconds * 9 / 10) << "ms from the connect:" << fresh.seen;
  std::printf("%ld connections opened to hold %zu; logins within a second: known %d, new %d of %d\n"
              "  known:%s\n  new:%s\n",
              opened.load(), kHeld, known.within_a_second, fresh.within_a_second, kSeconds, known.seen.c_str(),
              fresh.seen.c_str());
}

// With its open files limited to 300 (as by `ulimit -n 300`), a flood of
// connections that close at once from 200 addresses and wrong passwords
// from 100 more, for 10 s: the device writes a few lines a second (the
// wrong passwords summed like the refusals, the connections it served said
// apart from those it refused), and a viewer then logs in at once. The
// most descriptors it had open are printed.
TEST_F(ProgramLanAttackTest, AFloodUnderAFileLimitOfThreeHundredWritesAFewLinesAndLetsAViewerIn) {
  constexpr auto kLength = 10s;
  constexpr int kFileLimit = 300;
  std::vector<std::string> sources = lan_->attacker_addresses(4, 200, folder_.path());
  std::vector<std::string> guessers = lan_->attacker_addresses(10, 100, folder_.path());
  ASSERT_EQ(sources.size(), 200u);
  ASSERT_EQ(guessers.size(), 100u);
  allow_many_files();
  rlimit files{kFileLimit, kFileLimit};
  ASSERT_EQ(prlimit(program_->pid(), RLIMIT_NOFILE, &files, nullptr), 0) << strerror(errno);
  ASSERT_NO_FATAL_FAILURE(lan_->enter(AttackedLan::kAttacker));
  size_t log_before = log().size();
  long cpu_before = cpu_ms_of(program_->pid());

  std::atomic<long> opened{0};
  std::vector<std::thread> flooders = flood_of_connections(sources, kLength, opened);
  GuessRun guesses;
  std::thread guessing([&] { guesses = guess_from(guessers, login_frame("guessed", uid_), 50, kLength); });
  long most_descriptors = 0;
  for (auto end = std::chrono::steady_clock::now() + kLength; std::chrono::steady_clock::now() < end;) {
    most_descriptors = std::max(most_descriptors, descriptors_of(program_->pid()));
    std::this_thread::sleep_for(50ms);
  }
  guessing.join();
  for (std::thread& t : flooders) t.join();
  long cpu = cpu_ms_of(program_->pid()) - cpu_before;
  std::this_thread::sleep_for(1500ms);  // the last summary
  long viewer_took = timed_login(kLanViewerIp, uid_);

  std::istringstream written(log().substr(log_before));
  long lines = 0, login_fails = 0, summaries = 0;
  long refused_summed = 0, served_summed = 0;
  std::string fail_lines;
  for (std::string line; std::getline(written, line);) {
    ++lines;
    if (line.rfind("login fail", 0) == 0) {
      ++login_fails;
      fail_lines += "\n  " + line;
    }
    size_t refused_at = line.find("refused in the last ");
    size_t served_at = line.find("accepted in the last ");
    if (refused_at == std::string::npos && served_at == std::string::npos) continue;
    ++summaries;
    int count = 0;
    if (refused_at != std::string::npos &&
        sscanf(line.c_str() + refused_at, "refused in the last %*u ms: %d connections", &count) == 1)
      refused_summed += count;
    if (served_at != std::string::npos &&
        sscanf(line.c_str() + served_at, "accepted in the last %*u ms and not written about: %d connections",
               &count) == 1)
      served_summed += count;
  }
  // A burst of lines, then one every two seconds (as the named refusals).
  EXPECT_LE(login_fails, 20) << guesses.sent << " wrong passwords sent:" << fail_lines;
  EXPECT_GT(served_summed, 0) << "connections served without their lines, said apart from those refused";
  EXPECT_LE(refused_summed + served_summed, opened.load() + guesses.opened) << "nothing counted twice";
  EXPECT_LT(lines, 120) << "lines in 10 s";
  EXPECT_TRUE(viewer_took >= 0 && viewer_took <= 1000) << "a viewer logs in after the flood; the log's end:\n"
                            << log().substr(log().size() - std::min<size_t>(log().size() - log_before, 3000));
  std::printf("%ld connections opened, %ld wrong passwords sent in %ld s under a limit of %d files: at most %ld "
              "descriptors open, %ld ms of CPU; %ld lines (%ld \"login fail\", %ld summaries: %ld refused, %ld "
              "served unwritten); a viewer then logged in in %ld ms\n",
              opened.load(), guesses.sent, long(std::chrono::seconds(kLength).count()), kFileLimit,
              most_descriptors, cpu, lines, login_fails, summaries, refused_summed, served_summed, viewer_took);
}

}  // namespace

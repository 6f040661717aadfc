#include "libpinewell/command_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "libpinewell/channel_directory.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"
#include "tests/pinewell/fake_channel.h"
#include "tests/pinewell/nv_peer.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

int check_nothing(const char*) { return 0; }

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class CommandServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_command_port(0);
    set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(log_lock_);
      logs_.emplace_back(line);
    });
    directory_take_changed();
  }
  void TearDown() override {
    tarnwick_stopserver();
    set_connection_factory(nullptr);
    set_channel_stop_timeout_ms(kChannelStopTimeoutMs);
    set_command_port(kCommandPort);
    set_server_log_sink(nullptr);
  }
  bool logged(const std::string& line) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return std::find(logs_.begin(), logs_.end(), line) != logs_.end();
  }
  void start() { ASSERT_EQ(tarnwick_startserver("P0123456789AB", "", 6000, check_nothing), 0); }
  // Channels outlive the server stop in TearDown, which still calls them.
  FakeChannel& fake(int channel, const std::string& name = "cam") {
    fakes_.push_back(std::make_unique<FakeChannel>(channel, name));
    return *fakes_.back();
  }

  std::vector<std::unique_ptr<FakeChannel>> fakes_;

  std::mutex log_lock_;
  std::vector<std::string> logs_;
};

// A viewer logged in to a channel, in process: it uses the channel's
// callbacks until it sees the channel stopping (or, when stubborn, until it
// is released), then leaves as a connection does.
class TestViewer {
 public:
  static constexpr uint32_t kSource = 0x0100007f;

  TestViewer(std::shared_ptr<CommandServer> server, int channel, bool stubborn = false)
      : server_(std::move(server)) {
    EXPECT_TRUE(server_->connection_enter(kSource));
    server_->connection_logged_in(kSource);
    copy_ = server_->attach(channel);
    EXPECT_TRUE(copy_);
    released_ = !stubborn;
    thread_ = std::thread([this] {
      while (!copy_->stopping.load() || !released_.load()) {
        copy_->call([](const ChannelRecord& r) { r.device_control(r.user, 1, 1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      copy_->call([](const ChannelRecord& r) { r.device_control(r.user, 2, 2); });
      left_ = true;
      server_->detach(*copy_);
      copy_.reset();
      server_->connection_leave(kSource, true);
    });
  }
  ~TestViewer() {
    release();
    thread_.join();
  }
  void release() { released_ = true; }
  bool left() const { return left_; }

 private:
  std::shared_ptr<CommandServer> server_;
  std::shared_ptr<ChannelCopy> copy_;
  std::atomic<bool> left_{false};
  std::atomic<bool> released_{true};
  std::thread thread_;
};

TEST_F(CommandServerTest, StartsOnceAndAgainAfterStop) {
  start();
  EXPECT_EQ(tarnwick_startserver("P0123456789AB", "", 6000, check_nothing), -1);
  int port = command_port_bound();
  EXPECT_GT(port, 0);
  int viewer = connect_to(port);
  EXPECT_GE(viewer, 0);
  close(viewer);
  tarnwick_stopserver();
  EXPECT_TRUE(logged("now join listen thread\n"));
  EXPECT_EQ(running_server(), nullptr);
  EXPECT_LT(connect_to(port), 0);
  start();
  tarnwick_stopserver();
  tarnwick_stopserver();  // nothing to stop
}

TEST_F(CommandServerTest, PortInUseRefusesTheStartAndALaterOneWorks) {
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  set_command_port(socket_local_port(holder));
  EXPECT_EQ(tarnwick_startserver("P1", "", 6000, check_nothing), -1);
  EXPECT_TRUE(logged("bind error\n"));
  EXPECT_EQ(running_server(), nullptr);
  close(holder);
  set_command_port(0);
  start();
}

TEST_F(CommandServerTest, IdentifierCutTo27AndLongHostRefused) {
  std::string host63(63, 'h');
  ASSERT_EQ(tarnwick_startserver("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", host63.c_str(), 6000,
                                 check_nothing),
            0);
  EXPECT_STREQ(running_server()->uid, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
  EXPECT_EQ(running_server()->rendezvous_host, host63);
  EXPECT_EQ(running_server()->rendezvous_port, 6000);
  tarnwick_stopserver();
  std::string host64(64, 'h');
  ASSERT_EQ(tarnwick_startserver("P1", host64.c_str(), 6000, check_nothing), 0);
  EXPECT_EQ(running_server()->rendezvous_host, "");
  EXPECT_STREQ(running_server()->uid, "P1");
}

TEST_F(CommandServerTest, RegistrationRulesAndLastModelBlock) {
  FakeChannel& fake = this->fake(5, "front door");
  ChannelRecord record = fake.record();
  record.model.version_word2 = 7;
  EXPECT_EQ(tarnwick_startchl(&record), nullptr);  // no server yet
  EXPECT_EQ(last_model_block().version_word2, 7);
  start();

  ChannelRecord bad_index = fake.record();
  bad_index.channel = 128;
  bad_index.model.version_word2 = 9;
  EXPECT_EQ(tarnwick_startchl(&bad_index), nullptr);
  EXPECT_EQ(last_model_block().version_word2, 9);
  ChannelRecord missing = fake.record();
  missing.snapshot_list_close = nullptr;
  EXPECT_EQ(tarnwick_startchl(&missing), nullptr);
  EXPECT_FALSE(directory_take_changed());
  EXPECT_EQ(fake.count("on_start"), 0);

  ChannelCopy* copy = tarnwick_startchl(&record);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(fake.count("on_start"), 1);
  EXPECT_EQ(tarnwick_startchl(&record), nullptr);
  EXPECT_TRUE(logged("the channel is not stopped!\n"));
  EXPECT_EQ(running_server()->channels[5].get(), copy);
  EXPECT_TRUE(directory_take_changed());
  DirectoryEntry entry = directory_entry(5);
  EXPECT_EQ(entry.state, 1);
  EXPECT_STREQ(entry.name, "front door");
  EXPECT_EQ(directory_channel_mask(), 1u << 5);
  uint8_t list[32 * 24];
  directory_channel_list(list);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list + 5 * 24)), "PCCAM");
  EXPECT_EQ(list[5 * 24 + 16], 98);
  EXPECT_EQ(list[5 * 24 + 22], 7);
  EXPECT_EQ(list[0], 0);

  EXPECT_EQ(tarnwick_stopchl(5), 0);
  EXPECT_EQ(fake.count("on_stop"), 1);
  EXPECT_EQ(directory_entry(5).state, 0);
  EXPECT_EQ(directory_entry(5).model.version_word2, 7);  // kept
  EXPECT_TRUE(directory_take_changed());
  EXPECT_NE(tarnwick_startchl(&record), nullptr);  // registers again
}

TEST_F(CommandServerTest, UnregisteringAnUnknownChannelStillMarksTheDirectory) {
  EXPECT_EQ(tarnwick_stopchl(9), 0);
  EXPECT_TRUE(directory_take_changed());
  EXPECT_EQ(tarnwick_stopchl(128), 0);
  EXPECT_FALSE(directory_take_changed());
}

TEST_F(CommandServerTest, NamesAreCutWholeCharacters) {
  // 30 ASCII bytes, then a three-byte character across the 31-byte limit.
  std::string name = std::string(30, 'a') + "\xe4\xb8\xad" + "tail";
  FakeChannel& fake = this->fake(2, name);
  start();
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  EXPECT_EQ(std::string(directory_entry(2).name), std::string(30, 'a'));
  directory_take_changed();

  EXPECT_EQ(tarnwick_updatename(2, std::string(40, 'b').c_str()), 0);
  EXPECT_EQ(std::string(directory_entry(2).name), std::string(31, 'b'));
  std::string mixed = std::string(29, 'c') + "\xc3\xa9\xc3\xa9";  // two-byte characters at 29..32
  EXPECT_EQ(tarnwick_updatename(2, mixed.c_str()), 0);
  EXPECT_EQ(std::string(directory_entry(2).name), std::string(29, 'c') + "\xc3\xa9");
  EXPECT_FALSE(directory_take_changed());
  EXPECT_EQ(tarnwick_updatename(128, "x"), -1);
  EXPECT_EQ(tarnwick_updatename(-1, "x"), -1);
}

TEST_F(CommandServerTest, FramesGoIntoTheRingOfTheirKind) {
  uint8_t frame[64] = {9};
  EXPECT_EQ(tarnwick_datacallback(0, 0, frame, 64, 3), -3);  // no server
  start();
  EXPECT_EQ(tarnwick_datacallback(-1, 0, frame, 64, 3), -1);
  EXPECT_EQ(tarnwick_datacallback(128, 0, frame, 64, 3), -1);
  EXPECT_EQ(tarnwick_datacallback(0, 0, frame, 0x20000, 3), -2);
  EXPECT_EQ(tarnwick_datacallback(0, 0, frame, -1, 3), -2);
  EXPECT_EQ(tarnwick_datacallback(0, 0, nullptr, 5, 3), -2);
  EXPECT_EQ(tarnwick_datacallback(0, 0, frame, 64, 3), -3);  // never registered

  FakeChannel& fake = this->fake(0);
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  ChannelRings& rings = running_server()->rings[0];
  rings.main->reset_reader(4);
  rings.audio->reset_reader(4);
  EXPECT_EQ(tarnwick_datacallback(0, 3, frame, 64, 3), 0);  // unknown kind: dropped
  EXPECT_EQ(tarnwick_datacallback(0, 2, frame, 10, 10), 0);
  EXPECT_EQ(tarnwick_stopchl(0), 0);
  // Rings outlive the registration; frames still land there.
  EXPECT_EQ(tarnwick_datacallback(0, 0, frame, 64, 3), 0);
  uint8_t out[128];
  uint32_t tick;
  int type;
  EXPECT_EQ(rings.main->read(out, sizeof out, 4, &tick, &type), 64);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(rings.audio->read(out, sizeof out, 4, &tick, &type), 10);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(rings.sub->read(out, sizeof out, 4, &tick, &type), 0);
}

TEST_F(CommandServerTest, FramesRacingTheFirstRegistration) {
  start();
  FakeChannel& fake = this->fake(6);
  std::atomic<bool> done{false};
  std::atomic<int> stored{0};
  std::thread encoder([&] {
    uint8_t frame[3000] = {};
    while (!done) {
      if (tarnwick_datacallback(6, 0, frame, sizeof frame, 1) == 0) ++stored;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  while (stored < 100) std::this_thread::yield();
  done = true;
  encoder.join();
}

TEST_F(CommandServerTest, StopWaitsForViewersThenNoCallbackFollows) {
  start();
  FakeChannel& fake = this->fake(1);
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  auto server = running_server();
  TestViewer first(server, 1), second(server, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(server->attach(7), nullptr);
  EXPECT_EQ(tarnwick_stopchl(1), 0);
  EXPECT_TRUE(first.left());
  EXPECT_TRUE(second.left());
  size_t calls = fake.call_total();
  EXPECT_EQ(fake.calls().back(), "on_stop");
  EXPECT_EQ(fake.count("device_control 2 2"), 2);  // their last calls came before
  EXPECT_EQ(server->attach(1), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fake.call_total(), calls);
}

TEST_F(CommandServerTest, StopGivesUpOnAStubbornViewerAndCutsItsCallbacks) {
  set_channel_stop_timeout_ms(100);
  start();
  FakeChannel* fake = &this->fake(4);
  ASSERT_NE(tarnwick_startchl(&fake->mutable_record()), nullptr);
  auto server = running_server();
  {
    TestViewer stubborn(server, 4, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tarnwick_stopchl(4), 0);
    EXPECT_FALSE(stubborn.left());
    size_t calls = fake->call_total();
    EXPECT_EQ(fake->calls().back(), "on_stop");
    // The viewer still holds the copy (no use after free), but none of its
    // calls reaches the channel any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake->call_total(), calls);
    // The channel can register anew meanwhile.
    EXPECT_NE(tarnwick_startchl(&fake->mutable_record()), nullptr);
  }
}

// A callback that never returns (the program hangs in it) holds the caller
// of the unregistering, the UI thread, only up to its bound. The call keeps
// the channel's copy until it returns, and nothing calls the channel after.
TEST_F(CommandServerTest, CallbackThatDoesNotReturnHoldsTheStopOnlyToItsBound) {
  set_channel_stop_timeout_ms(200);
  start();
  FakeChannel& fake = this->fake(6);
  std::atomic<bool> inside{false}, release{false};
  fake.inside = [&](const std::string& call) {
    if (call != "device_control 1 1") return;
    inside = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  {
    TestViewer viewer(running_server(), 6);
    while (!inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(tarnwick_stopchl(6), 0);
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(logged("channel 6: a callback still runs, the stop goes on without it\n"));
    EXPECT_EQ(fake.calls().back(), "on_stop");
    EXPECT_FALSE(viewer.left());
    release = true;  // the hung call returns; the viewer sees the stop and leaves
  }
  EXPECT_EQ(fake.count("device_control 2 2"), 0) << "no call after the stop";
  fake.inside = nullptr;
}

TEST_F(CommandServerTest, CallbackMayUnregisterItsOwnChannel) {
  set_channel_stop_timeout_ms(60000);
  start();
  FakeChannel& fake = this->fake(8);
  ASSERT_NE(tarnwick_startchl(&fake.mutable_record()), nullptr);
  auto server = running_server();
  fake.inside = [](const std::string& call) {
    if (call == "device_control 1 1") tarnwick_stopchl(8);
  };
  TestViewer viewer(server, 8);
  for (int i = 0; i < 400 && fake.count("on_stop") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fake.count("on_stop"), 1);
}

// A stand-in for the connections: each accepted socket gets a thread that
// counts itself, lingers until the server stops and a little after.
std::atomic<int> lingering{0};
std::atomic<bool> linger_done{false};
bool lingering_connection(const std::shared_ptr<CommandServer>& server, int socket) {
  if (!server->connection_enter(0)) return false;
  ++lingering;
  std::thread([server, socket] {
    while (!server->stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    socket_close(socket);
    linger_done = true;
    server->connection_leave(0, false);
  }).detach();
  return true;
}

TEST_F(CommandServerTest, StopWaitsForConnectionsThatNeverLoggedIn) {
  set_connection_factory(lingering_connection);
  start();
  int viewer = connect_to(command_port_bound());
  ASSERT_GE(viewer, 0);
  while (lingering.load() == 0) std::this_thread::yield();
  std::weak_ptr<CommandServer> watch = running_server();
  tarnwick_stopserver();
  EXPECT_TRUE(linger_done.load());
  EXPECT_TRUE(closed_within(viewer, 1000));
  close(viewer);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(watch.expired());
}

TEST_F(CommandServerTest, WithoutConnectionsAcceptedSocketsAreRejected) {
  start();
  int viewer = connect_to(command_port_bound());
  ASSERT_GE(viewer, 0);
  EXPECT_TRUE(closed_within(viewer, 3000));
  close(viewer);
  EXPECT_TRUE(logged("reject from 127.0.0.1\n"));
}

TEST_F(CommandServerTest, ConnectionCountStopsAt500) {
  start();
  auto server = running_server();
  auto enter_logged_in = [&](uint32_t source) {
    if (!server->connection_enter(source)) return false;
    server->connection_logged_in(source);
    return true;
  };
  for (int i = 0; i < kMaxConnections; ++i) ASSERT_TRUE(enter_logged_in(uint32_t(i)));
  EXPECT_FALSE(server->connection_enter(9999));
  server->connection_leave(7, true);
  EXPECT_TRUE(enter_logged_in(7));
  for (int i = 0; i < kMaxConnections; ++i) server->connection_leave(uint32_t(i), true);
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->connection_count, 0);
}

// Connections that have not logged in get at most 8 per source and 64 in
// all (these, without sockets, cannot be pushed out).
TEST_F(CommandServerTest, ConnectionsWithoutLoginAreLimitedPerSourceOnceTheyFillUp) {
  start();
  auto server = running_server();
  // While there is room, one source may take all of it (a viewer's
  // application opening every channel at once).
  for (int i = 0; i < kMaxWaitingConnections - 1; ++i) ASSERT_TRUE(server->connection_enter(5)) << i;
  ASSERT_TRUE(server->connection_enter(6));
  // Full: a source holding its share gets no more; another is let in only
  // when somebody can be pushed out for it (nobody here: no sockets).
  EXPECT_FALSE(server->connection_enter(5)) << "one more from the source that filled them";
  EXPECT_FALSE(server->connection_enter(7)) << "nobody to push out";
  server->connection_logged_in(5);
  EXPECT_TRUE(server->connection_enter(7)) << "a login makes room";
  {
    std::lock_guard<std::mutex> guard(server->lock);
    EXPECT_EQ(server->waiting_count, kMaxWaitingConnections);
    EXPECT_EQ(server->connection_count, kMaxWaitingConnections + 1);
  }
  // Leaving gives everything back, per source too.
  server->connection_leave(5, true);
  for (int i = 0; i < kMaxWaitingConnections - 2; ++i) server->connection_leave(5, false);
  server->connection_leave(6, false);
  server->connection_leave(7, false);
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->connection_count, 0);
  EXPECT_TRUE(server->waiting_by_source.empty());
}

// A connection handed to the server by hand: a socket pair whose far end
// stands for the viewer, kept whether the server let it in or not.
struct Held {
  uint32_t source;
  uint64_t ticket;
  int device_end, far_end;
  bool entered;
};

bool enter_held(CommandServer& server, std::vector<Held>& held, uint32_t source) {
  auto [device_end, far_end] = socket_pair();
  held.push_back(Held{source, 0, device_end, far_end, false});
  held.back().entered = server.connection_enter(source, device_end, &held.back().ticket);
  return held.back().entered;
}

// When every place for connections without login is taken, a newcomer
// pushes out the oldest of the source that holds the most, so that
// addresses enough cannot keep a viewer out; one that is pushed out cannot
// log in any more and leaves without being counted twice.
TEST_F(CommandServerTest, NewcomersPushOutTheBusiestSourcesOldest) {
  start();
  auto server = running_server();
  std::vector<Held> held;
  auto enter = [&](uint32_t source) { return enter_held(*server, held, source); };
  // Source 1 holds 8, sources 2.. hold 7 each: 64 in all.
  for (int i = 0; i < kMaxWaitingPerSource; ++i) ASSERT_TRUE(enter(1));
  for (uint32_t source = 2; int(held.size()) < kMaxWaitingConnections; ++source)
    for (int i = 0; i < kMaxWaitingPerSource - 1 && int(held.size()) < kMaxWaitingConnections; ++i)
      ASSERT_TRUE(enter(source));

  ASSERT_TRUE(enter(500)) << "a viewer from a new source gets in";
  EXPECT_TRUE(closed_within(held[0].far_end, 1000)) << "source 1's oldest is pushed out";
  EXPECT_FALSE(closed_within(held[1].far_end, 100));
  EXPECT_FALSE(server->connection_logged_in(1, held[0].ticket));
  server->connection_leave(1, false, held[0].ticket);
  EXPECT_TRUE(server->connection_logged_in(500, held.back().ticket));
  {
    std::lock_guard<std::mutex> guard(server->lock);
    EXPECT_EQ(server->waiting_count, kMaxWaitingConnections - 1);
    EXPECT_EQ(server->waiting_by_source[1], kMaxWaitingPerSource - 1);
  }
  ASSERT_TRUE(enter(501));  // the place the viewer's login gave back
  // Source 1 now holds 7, as many as the busiest: it may not push out
  // another's.
  EXPECT_FALSE(enter(1));

  for (size_t i = 1; i < held.size(); ++i)
    if (held[i].entered)
      server->connection_leave(held[i].source, held[i].source == 500, held[i].ticket);
  for (const Held& h : held) {
    close(h.device_end);
    close(h.far_end);
  }
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->waiting_count, 0);
  EXPECT_TRUE(server->waiting_by_source.empty());
  EXPECT_TRUE(server->waiting.empty());
  EXPECT_TRUE(server->pushed_out.empty());
}

// A flood's newcomers push out old connections before young ones, and never
// one of a source quieter than their own: a viewer's connection, young and
// from a quiet source, stays until it has logged in.
TEST_F(CommandServerTest, YoungConnectionsOfQuietSourcesAreNotPushedOut) {
  start();
  auto server = running_server();
  struct Held {
    uint32_t source;
    uint64_t ticket;
    int device_end, far_end;
  };
  std::vector<Held> held;
  auto enter = [&](uint32_t source) {
    auto [device_end, far_end] = socket_pair();
    Held h{source, 0, device_end, far_end};
    bool entered = server->connection_enter(source, device_end, &h.ticket);
    if (entered) held.push_back(h);
    else {
      close(device_end);
      close(far_end);
    }
    return entered;
  };
  // Source 1's four are old; sources 100 and up (busier) are young.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(enter(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(kYoungConnectionMs + 100));
  for (uint32_t source = 100; held.size() < size_t(kMaxWaitingConnections - 1); ++source)
    for (int i = 0; i < 5 && held.size() < size_t(kMaxWaitingConnections - 1); ++i)
      ASSERT_TRUE(enter(source));
  ASSERT_TRUE(enter(500)) << "the viewer takes the last place";
  const int viewer_far_end = held.back().far_end;

  // Newcomers from quiet sources: source 1's old ones go, oldest first;
  // the young ones of busier sources and the viewer's stay.
  for (uint32_t newcomer = 501; newcomer <= 504; ++newcomer) ASSERT_TRUE(enter(newcomer));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(closed_within(held[size_t(i)].far_end, 1000)) << i;
  EXPECT_FALSE(closed_within(held[4].far_end, 100)) << "the busier sources' young ones stay";
  EXPECT_FALSE(closed_within(viewer_far_end, 100));
  // Now only young ones are left: a newcomer from a busy source pushes out
  // none of the quiet sources' connections.
  EXPECT_FALSE(enter(100));
  EXPECT_FALSE(closed_within(viewer_far_end, 100));

  for (const Held& h : held) {
    server->connection_leave(h.source, false, h.ticket);
    close(h.device_end);
    close(h.far_end);
  }
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->connection_count, 0);
  EXPECT_TRUE(server->waiting.empty());
}

TEST_F(CommandServerTest, SocketHelpersAndTick) {
  EXPECT_EQ(camsockinit(), 0);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(camsockclose(fd), 0);
  EXPECT_EQ(camsockclose(-1), -1);
  platform::set_test_clock(1700000000000);
  uint32_t before = camtimegettick();
  platform::advance_test_clock(1234);
  EXPECT_EQ(camtimegettick() - before, 1234u);
  platform::clear_test_clock();
  uint32_t start_tick = camtimegettick();
  camsocksleep(20);
  EXPECT_GE(camtimegettick() - start_tick, 20u);
}

TEST_F(CommandServerTest, AlarmLengthLimit) {
  uint8_t block[16] = {};
  EXPECT_EQ(tarnwick_alarm(1, 0, block, 130048), 0);
  EXPECT_EQ(tarnwick_alarm(1, 0, block, 130049), -1);
  EXPECT_EQ(tarnwick_alarm(1, 0, block, -1), -1);
}

// A program may end without stopping the server (the desktop program does):
// its exit must not wait for the server's threads.
TEST(ServerLifetime, AProcessThatEndsWithTheServerRunningExits) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_command_port(0);
    set_rendezvous_udp_port(0);
    int rc = tarnwick_startserver("P0123456789AB", "127.0.0.2", 6000, check_nothing);
    std::exit(rc == 0 && rendezvous_udp_port_bound() > 0 ? 0 : 3);
  }
  int status = 0;
  pid_t ended = 0;
  for (int step = 0; step < 300 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++step)
    usleep(50 * 1000);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end within 15 s of its exit";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// While no descriptor is free every accept fails: the server waits a
// moment before it tries again rather than spin, and takes the waiting
// connection once descriptors are free again.
TEST_F(CommandServerTest, AcceptWaitsWhileNoDescriptorIsFree) {
  start();
  int viewer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(viewer, 0);
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit before = files;
  int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  files.rlim_cur = rlim_t(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(command_port_bound()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int connected = connect(viewer, reinterpret_cast<sockaddr*>(&address), sizeof address);
  auto cpu_ms = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  };
  long cpu_before = cpu_ms();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long cpu = cpu_ms() - cpu_before;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_EQ(connected, 0);
  EXPECT_LT(cpu, 200) << "ms of CPU in the second without a free descriptor";
  EXPECT_TRUE(closed_within(viewer, 3000)) << "taken (and refused here) once descriptors are free";
  close(viewer);
  EXPECT_TRUE(logged("reject from 127.0.0.1\n"));
}

// A source connects at its rate (a burst, then a few a second) however few
// wait; one that logged in lately is held to no rate and, while there is
// room, may hold every waiting place, but once they are full it keeps only
// its cap: any newcomer pushes out its oldest beyond that.
TEST_F(CommandServerTest, RatesHoldWhateverWaitsAndAKnownSourceKeepsOnlyItsCapWhenFull) {
  start();
  auto server = running_server();
  constexpr uint32_t kNew = 7, kKnown = 8, kNewcomer = 9;
  login_throttle().reset({});
  login_throttle().succeeded(kKnown, GetTickCount());
  auto enter_and_log_in = [&](uint32_t source) {
    if (!server->connection_enter(source)) return false;
    server->connection_logged_in(source);
    return true;
  };
  int entered = 0;
  while (entered < 200 && enter_and_log_in(kNew)) ++entered;
  EXPECT_GE(entered, 64) << "a viewer's burst";
  EXPECT_LT(entered, 70) << "then the rate, with nobody waiting";
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(enter_and_log_in(kKnown)) << i;

  struct Held {
    uint64_t ticket;
    int device_end, far_end;
  };
  std::vector<Held> held;
  for (int i = 0; i < kMaxWaitingConnections; ++i) {
    auto [device_end, far_end] = socket_pair();
    held.push_back(Held{0, device_end, far_end});
    ASSERT_TRUE(server->connection_enter(kKnown, device_end, &held.back().ticket)) << i;
  }
  EXPECT_FALSE(server->connection_enter(kKnown)) << "full, and the known source over its cap";
  ASSERT_TRUE(server->connection_enter(kNewcomer)) << "a newcomer pushes one out";
  EXPECT_TRUE(closed_within(held[0].far_end, 1000)) << "the known source's oldest";
  EXPECT_FALSE(closed_within(held[1].far_end, 100));

  for (size_t i = 0; i < held.size(); ++i) {
    server->connection_leave(kKnown, false, held[i].ticket);
    close(held[i].device_end);
    close(held[i].far_end);
  }
  server->connection_leave(kNewcomer, false);
  for (int i = 0; i < entered; ++i) server->connection_leave(kNew, true);
  for (int i = 0; i < 200; ++i) server->connection_leave(kKnown, true);
  login_throttle().reset({});
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->connection_count, 0);
  EXPECT_EQ(server->waiting_count, 0);
}

// Every viewer behind the service's relay connects from the relay's
// address, guessers too: once they spent its rate, a viewer that logged in
// through it lately is still taken, by its own pair, and nobody else is.
TEST_F(CommandServerTest, AViewerThatLoggedInThroughARelayGetsInWhenOthersSpentTheRelaysRate) {
  start();
  auto server = running_server();
  constexpr uint32_t kRelay = 20, kOwner = 21, kGuesser = 22;
  const LoginSource owner = LoginSource::relayed(kRelay, kOwner), guesser = LoginSource::relayed(kRelay, kGuesser);
  login_throttle().reset({});
  login_throttle().succeeded(owner, GetTickCount());
  int entered = 0;
  while (entered < 200 && server->connection_enter(guesser)) {
    server->connection_leave(kRelay, false);
    ++entered;
  }
  ASSERT_LT(entered, 70) << "the relay's rate";
  EXPECT_FALSE(server->connection_enter(kRelay)) << "the relay's address is nobody's login";
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(server->connection_enter(owner)) << i;
    server->connection_leave(kRelay, false);
  }
  login_throttle().reset({});
}

// A flood from more addresses than the rate table holds makes it forget
// the sources of the connections waiting: they count as the busiest, so a
// viewer new to the device gets in, and one that logged in lately pushes
// out any source's that did not, however quiet.
TEST_F(CommandServerTest, ViewersGetInWhenTheFloodCrowdsTheWaitingSourcesOutOfTheRateTable) {
  start();
  auto server = running_server();
  constexpr uint32_t kKnown = 0x0100000a, kNew = 0x0200000a;
  login_throttle().reset({});
  login_throttle().succeeded(kKnown, GetTickCount());
  std::vector<Held> held;
  auto enter = [&](uint32_t source) { return enter_held(*server, held, source); };
  for (uint32_t source = 1; source <= uint32_t(kMaxWaitingConnections); ++source) EXPECT_TRUE(enter(source));
  {
    std::lock_guard<std::mutex> guard(server->lock);
    auto now = AcceptRates::Clock::now();
    for (uint32_t i = 0; i <= AcceptRateSettings{}.max_sources; ++i)
      server->accept_rates.admit(0x00001000 + i, now);
    for (uint32_t source = 1; source <= uint32_t(kMaxWaitingConnections); ++source)
      EXPECT_FALSE(server->accept_rates.remembers(source)) << source;
  }

  EXPECT_TRUE(enter(kNew));
  EXPECT_TRUE(enter(kKnown));
  EXPECT_TRUE(closed_within(held[0].far_end, 1000)) << "the oldest go first";
  EXPECT_TRUE(closed_within(held[1].far_end, 1000));
  EXPECT_FALSE(closed_within(held[2].far_end, 100));
  for (size_t newcomer = held.size() - 2; newcomer < held.size(); ++newcomer)
    if (held[newcomer].entered) {
      EXPECT_TRUE(server->connection_logged_in(held[newcomer].source, held[newcomer].ticket));
    }

  for (const Held& h : held) {
    if (h.entered) server->connection_leave(h.source, h.source == kKnown || h.source == kNew, h.ticket);
    close(h.device_end);
    close(h.far_end);
  }
  login_throttle().reset({});
  std::lock_guard<std::mutex> guard(server->lock);
  EXPECT_EQ(server->connection_count, 0);
  EXPECT_EQ(server->waiting_count, 0);
  EXPECT_TRUE(server->pushed_out.empty());
}

// Connections take at most half of the descriptors the process may open.
TEST_F(CommandServerTest, ConnectionsTakeAtMostHalfOfTheDescriptors) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit before = files;
  files.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  int limited = connection_limit();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(limited, 150);
  if (before.rlim_cur >= 2 * rlim_t(kMaxConnections)) {
    EXPECT_EQ(connection_limit(), kMaxConnections);
  }
}

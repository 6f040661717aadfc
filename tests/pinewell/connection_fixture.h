// The library's command server started for real on a free loopback port,
// with the library's own connections, for tests that talk to it as viewers
// do.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libpinewell/bridge_connections.h"
#include "libpinewell/command_server.h"
#include "libpinewell/connection_thread.h"
#include "libpinewell/login.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"
#include "tests/pinewell/connection_viewer.h"
#include "tests/pinewell/fake_channel.h"

namespace pinewell_test {

// Pushes main-stream frames of nearly the largest size that goes out into
// `channel`, as fast as a busy encoder, until it goes.
class LargeFramePusher {
 public:
  explicit LargeFramePusher(int channel)
      : thread_([this, channel] {
          Bytes frame(120000, 0x5A);
          while (!stop_.load()) {
            tarnwick_datacallback(channel, 0, frame.data(), int(frame.size()), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~LargeFramePusher() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline constexpr char kDeviceUid[] = "P0A1B2C3D4E5F";
// Twenty characters: the last four travel in clear beside the enciphered 16.
inline constexpr char kRightPassword[] = "Tarnwick-remote-2024";

inline int check_remote_password(const char* password) {
  return std::string(password) == kRightPassword ? 0 : 1;
}

class ConnectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pinewell::set_command_port(0);
    pinewell::set_rendezvous_udp_port(0);
    pinewell::set_connection_factory(pinewell::connection_create);
    pinewell::login_throttle().reset({});
    pinewell::set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(log_lock_);
      logs_.emplace_back(line);
    });
    start_server("", 6000, check_remote_password);
  }

  void start_server(const char* host, int port, int (*check)(const char*)) {
    ASSERT_EQ(tarnwick_startserver(kDeviceUid, host, port, check), 0);
    port_ = pinewell::command_port_bound();
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    platform::clear_test_clock();
    tarnwick_stopserver();
    for (uint16_t port : bridge_ports_) pinewell::bridge_connection_remove(port);
    pinewell::set_connection_deadlines_ms(0, 0);
    pinewell::login_throttle().reset({});
    pinewell::set_command_port(pinewell::kCommandPort);
    pinewell::set_rendezvous_udp_port(pinewell::kRendezvousUdpPort);
    pinewell::set_server_log_sink(nullptr);
  }

  // Registers a scripted channel; it outlives the server.
  FakeChannel& register_channel(int channel) {
    fakes_.push_back(std::make_unique<FakeChannel>(channel));
    ChannelRecord record = fakes_.back()->record();
    EXPECT_NE(tarnwick_startchl(&record), nullptr);
    return *fakes_.back();
  }

  std::unique_ptr<NvViewer> viewer() {
    auto v = std::make_unique<NvViewer>(port_);
    EXPECT_TRUE(v->connected());
    return v;
  }

  // A viewer as a bridge carries it: from 127.0.0.1, at a port recorded as
  // a bridge's, for a session of the rendezvous server or an address probe,
  // of a viewer at `viewer_ip`, through the relay at `relay_ip` if given.
  std::unique_ptr<NvViewer> bridged_viewer(bool server_session,
                                           const char* viewer_ip = "203.0.113.5",
                                           const char* relay_ip = nullptr) {
    pinewell::BridgeOrigin origin;
    origin.server_session = server_session;
    origin.viewer = pinewell::endpoint_from_host_order(ntohl(inet_addr(viewer_ip)), 40000);
    if (relay_ip)
      origin.relay = pinewell::endpoint_from_host_order(ntohl(inet_addr(relay_ip)), 41000);
    auto record = [this, origin](uint16_t port) {
      pinewell::bridge_connection_add(port, origin);
      bridge_ports_.push_back(port);
    };
    auto v = std::make_unique<NvViewer>(port_, ViewerSource{"127.0.0.1", record});
    EXPECT_TRUE(v->connected());
    return v;
  }

  std::unique_ptr<NvViewer> logged_in(int channel, int force = 0) {
    auto v = viewer();
    EXPECT_EQ(v->login(channel, kRightPassword, kDeviceUid, 0, force).result, 0);
    return v;
  }

  bool logged(const std::string& line) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return std::find(logs_.begin(), logs_.end(), line) != logs_.end();
  }
  int log_count(const std::string& line) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return int(std::count(logs_.begin(), logs_.end(), line));
  }
  std::string all_logs() {
    std::lock_guard<std::mutex> guard(log_lock_);
    std::string all;
    for (const std::string& l : logs_) all += l;
    return all;
  }
  // Waits (generously) until the line has been logged `times` times.
  bool wait_logged(const std::string& line, int times = 1, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 5) {
      if (log_count(line) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  int port_ = -1;
  std::vector<uint16_t> bridge_ports_;
  std::vector<std::unique_ptr<FakeChannel>> fakes_;
  std::mutex log_lock_;
  std::vector<std::string> logs_;
};

}  // namespace pinewell_test

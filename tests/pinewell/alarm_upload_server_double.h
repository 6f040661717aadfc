// The upload server as the device meets it, on loopback: it takes one
// connection at a time, checks the login and the data frame it receives and
// answers as the upload server does (66 to the login, 79 to the data), or
// misbehaves as a test asks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libpinewell/rendezvous_state.h"
#include "tests/pinewell/nv_peer.h"

namespace pinewell_test {

class UploadServerDouble {
 public:
  enum class Mode {
    kAnswer,             // 66 of 74 bytes, then 79 of 8 bytes
    kOversizeLoginReply, // a 66 with a 300-byte payload
    kNoLoginReply,       // reads the login and says nothing
    kNoDataReply,        // answers the login, reads the data, says nothing
  };

  struct Upload {
    int channel = -1;
    std::string uid;
    uint32_t type = 0;
    Bytes data;
    bool data_received = false;
    std::vector<std::string> faults;  // every way the frames differed from the protocol
  };

  explicit UploadServerDouble(Mode mode = Mode::kAnswer);
  ~UploadServerDouble();

  // The address as the rendezvous server hands it out (network order).
  pinewell::UploadServer address() const;
  int port() const { return port_; }

  // Waits until `count` connections have ended; false on time-out.
  bool wait_for_uploads(size_t count, int timeout_ms);
  std::vector<Upload> uploads();
  int connections_seen() const { return connections_.load(); }

 private:
  void serve();
  Upload exchange(int fd);

  const Mode mode_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Upload> uploads_;
  std::thread thread_;
};

// A loopback port on which nothing listens (bound, then closed).
int unused_loopback_port();

}  // namespace pinewell_test

#include "tests/pinewell/alarm_upload_server_double.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pinewell_test {
namespace {

// Per-frame read wait. The no-data-reply mode waits 2 s beyond it for the device to close.
constexpr int kFrameWaitMs = 5000;
constexpr uint8_t kLogin = 65;
constexpr uint8_t kLoginReply = 66;
constexpr uint8_t kData = 80;
constexpr uint8_t kDataReply = 79;

// Binding to port 0 lets the system pick a free loopback port, and getsockname reads the chosen
// port back into *port. Throws if socket, bind or getsockname fails.
int loopback_listener(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("upload double: bind");
  *port = ntohs(address.sin_port);
  return fd;
}

// A login payload must be 104 bytes: the channel as a u16 at 0, a u16 at 2 that must be 0, a
// 64-byte block at 4..67 that must be all zeros, identifier text from 68 ending by byte 99, and a
// u32 at 100 that must be 0. A wrong code is noted and parsing goes on; a wrong length stops it.
void check_login(const ReceivedFrame& frame, UploadServerDouble::Upload& upload) {
  if (frame.code != kLogin) upload.faults.push_back("first frame code " + std::to_string(frame.code));
  if (frame.payload.size() != 104) {
    upload.faults.push_back("login length " + std::to_string(frame.payload.size()));
    return;
  }
  upload.channel = u16_at(frame.payload, 0);
  if (u16_at(frame.payload, 2) != 0) upload.faults.push_back("force set");
  for (int i = 4; i < 68; ++i)
    if (frame.payload[size_t(i)] != 0) {
      upload.faults.push_back("password block not zero");
      break;
    }
  if (frame.payload[99] != 0) upload.faults.push_back("identifier not terminated");
  upload.uid.assign(reinterpret_cast<const char*>(&frame.payload[68]));
  if (u32_at(frame.payload, 100) != 0) upload.faults.push_back("login type not 0");
}

// A data payload starts with four u32 values: chunk count (must be 1), alarm type, chunk index
// (must be 0) and chunk length (must equal the bytes after the 16-byte header). The bytes after
// the header are kept as the alarm. For example, a 1000-byte alarm arrives as 1016 bytes with 1000
// at offset 12.
void check_data(const ReceivedFrame& frame, UploadServerDouble::Upload& upload) {
  if (frame.code != kData) upload.faults.push_back("data frame code " + std::to_string(frame.code));
  if (frame.payload.size() < 16) {
    upload.faults.push_back("data frame too short");
    return;
  }
  if (u32_at(frame.payload, 0) != 1) upload.faults.push_back("chunk count not 1");
  upload.type = u32_at(frame.payload, 4);
  if (u32_at(frame.payload, 8) != 0) upload.faults.push_back("chunk index not 0");
  if (u32_at(frame.payload, 12) != frame.payload.size() - 16)
    upload.faults.push_back("chunk length differs from the frame");
  upload.data.assign(frame.payload.begin() + 16, frame.payload.end());
  // Set even when faults were found, so tests can tell that a data frame arrived at all.
  upload.data_received = true;
}

}  // namespace

UploadServerDouble::UploadServerDouble(Mode mode) : mode_(mode) {
  listen_fd_ = loopback_listener(&port_);
  // The pipe exists only to wake serve when the object is destroyed.
  if (listen(listen_fd_, 8) != 0 || pipe(wake_) != 0)
    throw std::runtime_error("upload double: listen");
  thread_ = std::thread(&UploadServerDouble::serve, this);
}

UploadServerDouble::~UploadServerDouble() {
  if (write(wake_[1], "x", 1) != 1) {
    // The thread then ends at its next look at the wake pipe anyway.
  }
  // Joining first means serve never polls a descriptor that has already been closed.
  thread_.join();
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
}

pinewell::UploadServer UploadServerDouble::address() const {
  // Both the loopback address and the port are converted to network order.
  return pinewell::UploadServer{htonl(INADDR_LOOPBACK), htons(uint16_t(port_))};
}

void UploadServerDouble::serve() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The poll has no time-out. A readable wake pipe or a poll error ends the thread, even when a
    // connection is also pending.
    if (poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN)) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted at accept, before the exchange, so a test can see a connection that is still in
    // progress.
    connections_.fetch_add(1);
    // exchange runs on this thread, so a second connection waits in the backlog until the current
    // one ends.
    Upload upload = exchange(fd);
    close(fd);
    {
      std::lock_guard<std::mutex> guard(lock_);
      uploads_.push_back(std::move(upload));
    }
    // Notified after each finished connection, which wakes wait_for_uploads.
    changed_.notify_all();
  }
}

UploadServerDouble::Upload UploadServerDouble::exchange(int fd) {
  Upload upload;
  std::optional<ReceivedFrame> login = read_frame(fd, kFrameWaitMs);
  // No login within the wait leaves an upload holding only the "no login" fault.
  if (!login) {
    upload.faults.push_back("no login");
    return upload;
  }
  check_login(*login, upload);
  if (mode_ == Mode::kNoLoginReply) {
    // Stays silent and only waits for the device to close the connection.
    closed_within(fd, kFrameWaitMs);
    return upload;
  }
  // The login reply is 74 zero bytes, or 300 in the oversize mode.
  Bytes reply(mode_ == Mode::kOversizeLoginReply ? 300 : 74, 0);
  send_frame(fd, kLoginReply, reply);
  std::optional<ReceivedFrame> data = read_frame(fd, kFrameWaitMs);
  // A missing data frame is not recorded as a fault.
  if (!data) return upload;
  check_data(*data, upload);
  if (mode_ == Mode::kNoDataReply) {
    closed_within(fd, kFrameWaitMs + 2000);
    return upload;
  }
  send_frame(fd, kDataReply, Bytes(8, 0));
  // The device closes once it has the answer.
  if (!closed_within(fd, kFrameWaitMs)) upload.faults.push_back("connection left open");
  return upload;
}

// The predicate is checked under lock_, so uploads stored before the call count too. Returns false
// if fewer than count have ended after timeout_ms.
bool UploadServerDouble::wait_for_uploads(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                           [&] { return uploads_.size() >= count; });
}

std::vector<UploadServerDouble::Upload> UploadServerDouble::uploads() {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns a copy taken under the lock, so callers can read it while serve keeps appending.
  return uploads_;
}

// The port was free when it was bound, and nothing listens on it once it is closed.
int unused_loopback_port() {
  int port = 0;
  int fd = loopback_listener(&port);
  close(fd);
  return port;
}

}  // namespace pinewell_test

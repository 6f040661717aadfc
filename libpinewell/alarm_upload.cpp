/*
 * Uploads alarm blocks over TCP: each AlarmUploader's thread pops its queue, connects with a
 * bounded non-blocking connect, then sends a login frame and a one-chunk data frame, reading the
 * server's reply after each. stop may run on another thread at any moment: it sets the flag, shuts
 * down the socket the worker holds and wakes its retry sleep, while the worker closes every socket
 * itself through release_socket. alarm_enqueue only pushes onto the running server's queue and
 * never touches the network.
 */
#include "libpinewell/alarm_upload.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "libpinewell/byte_order.h"
#include "libpinewell/command_server.h"
#include "libpinewell/nv_frame.h"
#include "libpinewell/nv_io.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"

namespace pinewell {
namespace {

// Login payload: channel u16 at 0, force u16 at 2, password block from 4, uid at 68 (32 bytes, to
// 99), login type u32 at 100; 104 bytes in all.
constexpr int kLoginLength = 104;
// A longer reply is not an accepted login, even with the right code.
constexpr int kLoginReplyMaxPayload = 200;
constexpr int kDataHeaderLength = 16;
constexpr int kUidField = 32;
constexpr int kConnectStepMs = 100;
constexpr uint32_t kLoginTypeLocal = 0;

// The upload server answers the login with 66 and the data with 79; the
// data itself goes as a single chunk of the chunked 80 frame.
constexpr NvCode kUploadLogin = NvCode::kLogin;
constexpr int kUploadLoginAccepted = int(NvCode::kLoginReply);
constexpr NvCode kUploadData = NvCode::kSnapshotData;
constexpr int kUploadDataAccepted = int(NvCode::kSnapshotRead);

bool send_frame(int fd, const uint8_t* bytes, long length) {
  return nv_send_all(fd, bytes, length) == length;
}

bool send_login(int fd, const char* uid, int channel) {
  uint8_t frame[kNvHeaderSize + kLoginLength] = {};
  int total = nv_fill(frame, kUploadLogin, kLoginLength);
  uint8_t* p = nv_payload(frame);
  put_u16le(p, uint16_t(channel));
  put_u16le(p + 2, 0);  // force
  // p + 4: the password block stays zero; the upload server asks for none.
  std::memcpy(p + 68, uid, strnlen(uid, kUidField - 1));
  put_u32le(p + 100, kLoginTypeLocal);
  return send_frame(fd, frame, total);
}

bool login_accepted(int fd, uint8_t* buffer) {
  if (nv_read(fd, buffer, kAlarmLoginReplyTimeoutMs) != kNvReadOk) return false;
  return nv_payload_length(buffer) <= uint32_t(kLoginReplyMaxPayload) &&
         nv_code(buffer) == kUploadLoginAccepted;
}

bool send_data(int fd, const AlarmItem& alarm) {
  uint8_t head[kNvHeaderSize + kDataHeaderLength] = {};
  // The declared length covers the 16-byte chunk header plus the alarm bytes, which follow as a
  // second write on the same stream.
  nv_fill(head, kUploadData, uint32_t(kDataHeaderLength + alarm.length));
  uint8_t* p = nv_payload(head);
  put_u32le(p, 1);  // chunk count
  put_u32le(p + 4, uint32_t(alarm.type));
  put_u32le(p + 8, 0);  // chunk index
  put_u32le(p + 12, uint32_t(alarm.length));
  if (!send_frame(fd, head, sizeof head)) return false;
  return alarm.length == 0 || send_frame(fd, alarm.data.get(), alarm.length);
}

bool data_accepted(int fd, uint8_t* buffer) {
  return nv_read(fd, buffer, kAlarmDataReplyTimeoutMs) == kNvReadOk &&
         nv_code(buffer) == kUploadDataAccepted;
}

int tcp_socket_new() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kInvalidSocket;
  socket_set_connection_options(fd);
  return fd;
}

bool set_nonblocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Starts a non-blocking connect: 1 connected, 0 under way, -1 failed.
int connect_begin(int fd, UploadServer to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = to.ip;
  address.sin_port = to.port;
  // Non-blocking so connect returns at once and connect_once can poll in steps, looking at
  // stopping_ between them.
  if (!set_nonblocking(fd, true)) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 1;
  // An interrupted non-blocking connect goes on in the background, so EINTR counts as under way.
  return errno == EINPROGRESS || errno == EINTR ? 0 : -1;
}

// After the socket became writable: did the connect succeed?
bool connect_succeeded(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the outcome of the pending connect once poll reports the socket writable.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool alarm_upload(int fd, const char* uid, const AlarmItem& alarm) {
  NvBuffer buffer = nv_buffer_new();
  if (!send_login(fd, uid, alarm.channel) || !login_accepted(fd, buffer.get())) return false;
  if (!send_data(fd, alarm) || !data_accepted(fd, buffer.get())) return false;
  server_log("upload ok\n");
  return true;
}

AlarmUploader::AlarmUploader(const char* uid) : active_socket_(kInvalidSocket) {
  std::memcpy(uid_, uid, strnlen(uid, sizeof uid_ - 1));
}

std::shared_ptr<AlarmUploader> AlarmUploader::start(const char* uid) {
  std::shared_ptr<AlarmUploader> uploader(new AlarmUploader(uid ? uid : ""));
  try {
    // The thread gets the raw pointer; the destructor runs stop, which joins it before the members
    // go.
    uploader->thread_ = std::thread(&AlarmUploader::run, uploader.get());
  } catch (const std::system_error&) {
    // The uploader is freed here; its destructor's stop finds no joinable thread.
    return nullptr;
  }
  return uploader;
}

AlarmUploader::~AlarmUploader() { stop(); }

void AlarmUploader::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock that adopt_socket also takes, so a new socket is either closed there or
    // registered before this shutdown reaches it.
    stopping_.store(true);
    // Only shut down, never closed here: the thread closes its own socket,
    // so the descriptor cannot be reused under it.
    if (active_socket_ != kInvalidSocket) shutdown(active_socket_, SHUT_RDWR);
  }
  stopped_.notify_all();
  // Joining its own thread would throw, so stop run from the worker does not join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void AlarmUploader::run() {
  while (!stopping_.load()) {
    AlarmItem alarm;
    // Any negative result just loops back to look at stopping_; the wait keeps the loop from
    // spinning.
    if (queue_.pop(kAlarmPopWaitMs, alarm) < 0) continue;
    deliver(alarm);
  }
}

// Each try gets a new socket: after a failed connect the old one is in no
// state to try again.
void AlarmUploader::deliver(const AlarmItem& alarm) {
  for (;;) {
    UploadServer to = upload_server_get();
    if (to.ip == 0) return;  // not known yet: the alarm is dropped
    int fd = connect_once(to);
    if (fd != kInvalidSocket) {
      // Only a failed connect is tried again; a failed login or upload drops the alarm.
      alarm_upload(fd, uid_, alarm);
      release_socket();
      return;
    }
    if (!sleep_unless_stopping(kAlarmRetryDelayMs)) return;
  }
}

int AlarmUploader::connect_once(UploadServer to) {
  int fd = tcp_socket_new();
  if (fd == kInvalidSocket) return kInvalidSocket;
  if (!adopt_socket(fd)) return kInvalidSocket;
  int state = connect_begin(fd, to);
  // Ends on a connect result, on running out of kAlarmConnectTimeoutMs, or on stop; each poll
  // waits at most 100 ms, so stop is seen within one step.
  for (int waited = 0; state == 0 && waited < kAlarmConnectTimeoutMs && !stopping_.load();
       waited += kConnectStepMs) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, kConnectStepMs);
    if (ready > 0) state = connect_succeeded(fd) ? 1 : -1;
    else if (ready < 0 && errno != EINTR) state = -1;
  }
  // The upload runs on a blocking socket; any failure here closes the socket that adopt_socket
  // registered.
  if (state != 1 || stopping_.load() || !set_nonblocking(fd, false)) {
    release_socket();
    return kInvalidSocket;
  }
  return fd;
}

bool AlarmUploader::sleep_unless_stopping(int ms) {
  std::unique_lock<std::mutex> guard(lock_);
  // True only when the whole wait passed with no stop.
  return !stopped_.wait_for(guard, std::chrono::milliseconds(ms),
                            [&] { return stopping_.load(); });
}

bool AlarmUploader::adopt_socket(int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stopping_.load()) {
    socket_close(fd);
    return false;
  }
  active_socket_ = fd;
  return true;
}

void AlarmUploader::release_socket() {
  std::lock_guard<std::mutex> guard(lock_);
  // Closed under the lock, so stop never shuts down a descriptor number already reused.
  socket_close(active_socket_);
  active_socket_ = kInvalidSocket;
}

int alarm_enqueue(int type, int channel, const void* data, int length) {
  std::shared_ptr<CommandServer> server = running_server();
  // No running server or no uploader gives -1, as a refused push does.
  if (!server || !server->alarm_uploader) return -1;
  return server->alarm_uploader->queue().push(data, length, type, channel);
}

}  // namespace pinewell

/*
 * Plays the viewer side of the device's command protocol over one TCP socket for tests. The
 * constructor connects, optionally from a bound local address; after that, every request method
 * sends one framed message and most then block in wait_for until the matching reply code arrives.
 * All reading goes through next, which counts keep-alives, answers them when told to, and stores
 * each MediaFrame in media_. Once a read fails, closed_ stays set, so later waits return at once.
 */
#include "tests/pinewell/connection_viewer.h"

#include <arpa/inet.h>
#include <nettle/aes.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>  // steady_clock; <chrono> alone does not build for the GBK execution charset
#include <cstring>

namespace pinewell_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLogin = 65, kLoginReply = 66, kPlayStop = 67, kSnapshotTimesReply = 68,
              kSnapshotCountReply = 69, kMediaFrame = 70, kCalendarReply = 71,
              kHistoryReply = 72, kCalendarRequest = 73, kHistoryOpen = 74,
              kSnapshotListOpen = 76, kControl = 77, kSnapshotTimes = 78, kSnapshotRead = 79,
              kSnapshotData = 80, kKeepAlive = 81;

// Clamps to zero once the deadline has passed, and the callers treat zero as timed out; a negative
// value never reaches poll, where it would mean wait forever.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// The block of the login request: the password zero-padded to 64 bytes, its
// first 16 enciphered as one AES-256 block under a key of 32 zero bytes
// that ends in the identifier written backwards.
Bytes password_block(const std::string& password, const std::string& uid) {
  Bytes block(64, 0);
  // Copying at most 63 bytes keeps the last byte of the 64 zero whatever the password's length.
  std::memcpy(block.data(), password.data(), std::min<size_t>(password.size(), 63));
  uint8_t key[32] = {};
  // Only the first 32 characters count: with "abcd", key[31]='a' through key[28]='d'.
  for (size_t i = 0; i < uid.size() && i < 32; ++i) key[31 - i] = uint8_t(uid[i]);
  aes256_ctx aes;
  aes256_set_encrypt_key(&aes, key);
  uint8_t enciphered[16];
  // Only the first 16 bytes are enciphered; bytes 16..63 stay as plain zero-padded password.
  aes256_encrypt(&aes, 16, enciphered, block.data());
  std::memcpy(block.data(), enciphered, 16);
  return block;
}

// Appends each value with put_u32 in list order, so u32s({a, b}) is 8 bytes, a first.
Bytes u32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) put_u32(b, v);
  return b;
}

}  // namespace

NvViewer::NvViewer(int port, const ViewerSource& source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A local bind happens only when an address or a hook is given; with only the hook it binds
  // 127.0.0.1. The port stays 0 so the system picks one, which getsockname then reads back.
  if (!source.ip.empty() || source.before_connect) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.ip.empty() ? "127.0.0.1" : source.ip.c_str(), &local.sin_addr);
    socklen_t size = sizeof local;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
      // Any failure leaves fd_ at -1, which connected() reports and next treats as nothing to
      // read.
      close(fd_);
      fd_ = -1;
      return;
    }
    local_port_ = ntohs(local.sin_port);
    // The hook runs after the port is known but before connect, so it can record the port first.
    if (source.before_connect) source.before_connect(local_port_);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!source.device_ip.empty()) inet_pton(AF_INET, source.device_ip.c_str(), &address.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

NvViewer::~NvViewer() {
  if (fd_ >= 0) close(fd_);
}

void NvViewer::vanish() {
  // Closes without any goodbye message; setting fd_ to -1 keeps the destructor from closing it a
  // second time.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Bytes NvViewer::login_payload(int channel, const std::string& password, const std::string& uid,
                              uint32_t type, int force) {
  Bytes b;
  put_u16(b, uint16_t(channel));
  put_u16(b, uint16_t(force));
  Bytes block = password_block(password, uid);
  b.insert(b.end(), block.begin(), block.end());
  put_text(b, uid, 32);
  put_u32(b, type);
  return b;
}

LoginReply NvViewer::login(int channel, const std::string& password, const std::string& uid,
                           uint32_t type, int force, int timeout_ms) {
  // The request goes out before the wait, so a reply that comes quickly is still read by wait_for.
  send(kLogin, login_payload(channel, password, uid, type, force));
  LoginReply reply;
  auto frame = wait_for(kLoginReply, timeout_ms);
  // Only a reply of exactly 74 bytes is read; any other size, or no reply, leaves result at -1.
  if (!frame || frame->payload.size() != 74) return reply;
  const Bytes& p = frame->payload;
  // Layout: byte 0 result, bytes 1..2 device type, byte 3 not read, 4..7 upload address, 8..9
  // upload port, and 10..73 the 64-byte token.
  reply.result = p[0];
  reply.device_type = u16_at(p, 1);
  std::memcpy(&reply.upload_ip, p.data() + 4, 4);
  std::memcpy(&reply.upload_port, p.data() + 8, 2);
  reply.token.assign(p.begin() + 10, p.end());
  return reply;
}

void NvViewer::send(int code, const Bytes& payload) { send_bytes(fd_, nv_bytes(code, payload)); }

void NvViewer::send_raw(const Bytes& bytes) { send_bytes(fd_, bytes); }

std::optional<ReceivedFrame> NvViewer::next(int timeout_ms) {
  if (closed_ || fd_ < 0) return std::nullopt;
  pollfd p{fd_, POLLIN, 0};
  // A poll time-out returns nothing without setting closed_, so callers can look at their deadline
  // again.
  if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
  auto frame = read_frame(fd_, 5000);
  if (!frame) {
    // A frame that cannot be read is taken as the connection's end, and from then on next returns
    // nothing at once.
    closed_ = true;
    return std::nullopt;
  }
  if (frame->code == kKeepAlive && frame->payload.size() == 4) {
    // A value of 0 is the device's request and is answered with 1; any other value is counted as
    // an answer.
    if (u32_at(frame->payload, 0) == 0) {
      ++keepalive_requests_;
      if (answer_keepalives_) send(kKeepAlive, u32s({1}));
    } else {
      ++keepalive_answers_;
    }
  } else if (frame->code == kMediaFrame && frame->payload.size() >= 6) {
    MediaFrameSeen m;
    m.timestamp = u32_at(frame->payload, 0);
    m.kind = frame->payload[4];
    m.frame_type = frame->payload[5];
    m.data.assign(frame->payload.begin() + 6, frame->payload.end());
    media_.push_back(std::move(m));
  }
  // Every frame is returned, including keep-alives and media, so wait_for can skip what it does
  // not want.
  return frame;
}

std::optional<ReceivedFrame> NvViewer::wait_for(int code, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int left = remaining_ms(deadline);
    if (left == 0) return std::nullopt;
    auto frame = next(left);
    if (!frame) {
      // Nothing came but the socket is still open: loop and check the deadline again.
      if (closed_) return std::nullopt;
      continue;
    }
    // Frames with other codes are dropped here, apart from what next has already counted or kept.
    if (frame->code == code) return frame;
  }
}

bool NvViewer::collect_media(size_t count, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Counts all kept frames, including those kept before this call.
  while (media_.size() < count) {
    int left = remaining_ms(deadline);
    if (left == 0 || closed_) return false;
    next(left);
  }
  return true;
}

bool NvViewer::media_until_kind(int kind, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t seen = 0;
  for (;;) {
    // seen stays between passes, so each kept frame is looked at only once, starting with frames
    // kept before the call.
    for (; seen < media_.size(); ++seen)
      if (media_[seen].kind == kind) return true;
    int left = remaining_ms(deadline);
    if (left == 0 || closed_) return false;
    next(left);
  }
}

bool NvViewer::sync(int timeout_ms) {
  // The request's contents do not matter here; its reply only marks that the device has got this
  // far.
  send(kCalendarRequest, u32s({2024, 1, 0}));
  return wait_for(kCalendarReply, timeout_ms).has_value();
}

bool NvViewer::closed_within(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!closed_) {
    int left = remaining_ms(deadline);
    if (left == 0) return false;
    next(left);
  }
  return true;
}

void NvViewer::play(int video, int audio) { send(kPlayStop, Bytes{uint8_t(video), uint8_t(audio)}); }

HistoryReply NvViewer::open_history(const int32_t window[5], int stream, int audio, int force,
                                    uint32_t echo1, uint32_t echo2) {
  // Ten 32-bit words: audio, stream, force, the two echo values, then the five window values.
  Bytes b = u32s({uint32_t(audio), uint32_t(stream), uint32_t(force), echo1, echo2});
  for (int i = 0; i < 5; ++i) put_u32(b, uint32_t(window[i]));
  send(kHistoryOpen, b);
  HistoryReply reply;
  auto frame = wait_for(kHistoryReply);
  if (!frame || frame->payload.size() < 16) {
    // 0xffffffff marks a missing or short reply; 0xfffffffe below marks a span count that
    // disagrees with the length.
    reply.result = 0xffffffff;
    return reply;
  }
  const Bytes& p = frame->payload;
  reply.result = u32_at(p, 0);
  reply.echo1 = u32_at(p, 4);
  reply.echo2 = u32_at(p, 8);
  uint32_t n = u32_at(p, 12);
  // The length must be 16 plus 8 per span: n=3 needs exactly 40 bytes.
  if (p.size() != 16 + 8 * size_t(n)) {
    reply.result = 0xfffffffe;
    return reply;
  }
  for (uint32_t i = 0; i < n; ++i) reply.spans.emplace_back(u32_at(p, 16 + 8 * i), u32_at(p, 20 + 8 * i));
  return reply;
}

void NvViewer::control(int sub, int value, uint32_t argument) {
  // Eight bytes: sub, value, two zero bytes, then the 32-bit argument.
  Bytes b{uint8_t(sub), uint8_t(value), 0, 0};
  put_u32(b, argument);
  send(kControl, b);
}

std::optional<uint32_t> NvViewer::open_snapshots(uint32_t start, uint32_t end) {
  send(kSnapshotListOpen, u32s({start, end}));
  auto frame = wait_for(kSnapshotCountReply);
  if (!frame || frame->payload.size() != 4) return std::nullopt;
  return u32_at(frame->payload, 0);
}

std::optional<std::vector<uint32_t>> NvViewer::snapshot_times(uint32_t first, uint32_t count) {
  send(kSnapshotTimes, u32s({first, count}));
  auto frame = wait_for(kSnapshotTimesReply);
  if (!frame || frame->payload.size() < 4) return std::nullopt;
  uint32_t n = u32_at(frame->payload, 0);
  // Requires exactly one 32-bit word per time after the count: n=2 means 12 bytes.
  if (frame->payload.size() != 4 + 4 * size_t(n)) return std::nullopt;
  std::vector<uint32_t> times;
  for (uint32_t i = 0; i < n; ++i) times.push_back(u32_at(frame->payload, 4 + 4 * i));
  return times;
}

std::optional<Bytes> NvViewer::read_snapshot(uint32_t index, bool thumbnail) {
  send(kSnapshotRead, u32s({index, thumbnail ? 1u : 0u}));
  Bytes picture;
  uint32_t expected_chunks = 0;
  // Each chunk has a 16-byte header: chunk count at 0, chunk index at 8, data length at 12; bytes
  // 4..7 are not read.
  for (uint32_t chunk = 0;; ++chunk) {
    auto frame = wait_for(kSnapshotData);
    if (!frame || frame->payload.size() < 16) return std::nullopt;
    const Bytes& p = frame->payload;
    uint32_t count = u32_at(p, 0), index_seen = u32_at(p, 8), length = u32_at(p, 12);
    // The first chunk sets the count, and every later chunk must carry the same one.
    if (chunk == 0) expected_chunks = count;
    // Chunks must come in order (index equal to position) and have exactly their stated length, or
    // the whole picture is dropped.
    if (count != expected_chunks || index_seen != chunk || p.size() != 16 + size_t(length))
      return std::nullopt;
    picture.insert(picture.end(), p.begin() + 16, p.end());
    // With count 3, the picture is returned after chunks 0, 1 and 2.
    if (chunk + 1 == count) return picture;
  }
}

}  // namespace pinewell_test

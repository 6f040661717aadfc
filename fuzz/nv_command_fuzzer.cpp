// A viewer's byte stream into one logged-in command connection: frame
// reading and checking, handler dispatch and every reply builder, against a
// scripted channel. Also the frame check and the password block on the raw
// input.
//
// Input: byte 0 picks the login type (low bits) and whether the rest goes out
// raw (bit 7) or as a list of {code, u16 length, payload} records that are
// wrapped into well-formed headers, so that the handlers are reached at once.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libpinewell/command_handlers.h"
#include "libpinewell/nv_io.h"
#include "libpinewell/password_block.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/fake_channel.h"

using namespace pinewell;

namespace {

constexpr int kChannel = 2;
// The viewer's whole stream is written before the connection reads: it must
// fit in the socket's buffer. Replies are drained before each request, and
// no single reply outgrows the buffer either.
constexpr size_t kMaxStream = 150000;

std::shared_ptr<CommandServer> shared_server() {
  static std::shared_ptr<CommandServer> server = [] {
    set_server_log_sink([](std::string_view) {});
    auto s = std::make_shared<CommandServer>();
    s->rings[kChannel].make();
    return s;
  }();
  return server;
}

std::vector<uint8_t> wrap_records(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream;
  size_t at = 0;
  while (at + 3 <= size) {
    int code = data[at];
    size_t length = size_t(data[at + 1] | data[at + 2] << 8);
    at += 3;
    size_t available = std::min(length, size - at);
    std::vector<uint8_t> payload(data + at, data + at + available);
    at += available;
    int fixed = nv_fixed_length(code);
    if (fixed >= 0) payload.resize(size_t(fixed));
    uint32_t stated = uint32_t(payload.size());
    uint8_t header[12] = {'N', 'V', uint8_t(code), 0, uint8_t(stated), uint8_t(stated >> 8),
                          uint8_t(stated >> 16), uint8_t(stated >> 24), 0, 0, 0, 0};
    stream.insert(stream.end(), header, header + 12);
    stream.insert(stream.end(), payload.begin(), payload.end());
  }
  return stream;
}

void drain(int viewer) {
  static uint8_t sink[65536];
  while (recv(viewer, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void serve(Connection& c, int viewer) {
  for (;;) {
    drain(viewer);
    if (nv_read(c.socket, c.receive.get(), 0, 0) != kNvReadOk || nv_dispatch(c) < 0) break;
  }
  history_close(c);
  snapshot_list_close(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nv_check(data, long(size));
  if (size >= kPasswordBlockSize + 1) {
    char uid[32] = {};
    std::memcpy(uid, data + kPasswordBlockSize, std::min<size_t>(31, size - kPasswordBlockSize));
    char password[kPasswordBlockSize];
    password_block_open(data, uid, password);
  }

  bool raw = data[0] & 0x80;
  std::vector<uint8_t> stream =
      raw ? std::vector<uint8_t>(data + 1, data + size) : wrap_records(data + 1, size - 1);
  if (stream.size() > kMaxStream) stream.resize(kMaxStream);

  pinewell_test::FakeChannel channel(kChannel);
  channel.span_count = 1500;
  channel.snapshot_total = 40;
  channel.picture_size = 70000;
  channel.values["KEY_PASSWORD"] = "secret";
  channel.values["KEY_ALARM"] = "KEY_ON";

  std::shared_ptr<CommandServer> server = shared_server();
  auto copy = std::make_shared<ChannelCopy>(channel.record(), &server->rings[kChannel]);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // Frame buffers are kept across runs: fresh ones cost more than a run.
  static Connection kept;
  Connection& c = kept;
  c.server = server;
  c.socket = fds[0];
  c.channel = kChannel;
  c.client_id = data[0] % kClientSlots;
  c.logged_in = true;
  c.login_type = (data[0] >> 3) % 3;
  c.copy = copy;
  c.kick_flag = &server->kick[kChannel][c.client_id];
  c.video_select = c.audio_select = 0;
  c.history = c.snapshot_list = nullptr;
  c.history_playing = false;

  if (!stream.empty()) send(fds[1], stream.data(), stream.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fds[1], SHUT_WR);
  serve(c, fds[1]);
  close(fds[0]);
  close(fds[1]);
  c.copy.reset();
  return 0;
}

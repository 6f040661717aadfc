#include "libpinewell/rendezvous_checks.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/command_server.h"
#include "libpinewell/password_block.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {
namespace {

// How long each of the four tries waits for the answer: 2 s in all.
constexpr int kTryWaitsMs[] = {300, 300, 700, 700};

constexpr int kLoginCheckLength = 97;
constexpr int kUpdateCheckLength = 21;
constexpr uint8_t kUpdateCheckMarker = 3;
constexpr int kUpdateStatusNone = 0;
constexpr int kUpdateStatusNewer = 1;

using Clock = std::chrono::steady_clock;

// Waits up to wait_ms for a datagram of `answer` on the connected socket;
// other datagrams are skipped without extending the wait. The wait is real
// time, whatever clock the rest of the library reads.
int await_answer(int socket, RdvCode answer, int wait_ms, uint8_t* reply) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return -1;
    int bytes = udp_receive(socket, reply, kRdvBufferSize, int(left.count()), nullptr);
    if (bytes < 0) return -1;
    if (bytes > 0 && rdv_check(reply, bytes) == int(answer)) return rdv_payload_length(reply);
  }
}

// Sends the request up to four times until the answer comes; the answer's
// payload length, or -1.
int exchange(const uint8_t* request, int bytes, RdvCode answer, uint8_t* reply) {
  RendezvousTarget target = rendezvous_target();
  if (!target.host) return -1;
  Endpoint server{target.host->address(), target.port};
  int socket = udp_socket_connect(server);
  if (socket == kInvalidSocket) return -1;
  int length = -1;
  for (int wait_ms : kTryWaitsMs) {
    udp_send(socket, request, bytes);
    length = await_answer(socket, answer, wait_ms, reply);
    if (length >= 0) break;
  }
  socket_close(socket);
  return length;
}

// The login answer is one status byte with nothing that ties it to the
// question, so anyone who can send from the server's address can answer
// in its place by trying every port the check's socket may have. The real
// server answers each question once, and a forger cannot keep its answer
// from coming: so each try's whole wait is listened out, and the check
// holds only when every answer heard says "accepted" and no more came than
// questions were asked.
struct LoginAnswers {
  int asked = 0;
  int heard = 0;
  bool refused = false;
};

void listen_out(int socket, Clock::time_point deadline, LoginAnswers& answers) {
  uint8_t reply[kRdvBufferSize];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    int bytes = udp_receive(socket, reply, kRdvBufferSize, int(left.count()), nullptr);
    if (bytes < 0) return;
    if (bytes == 0 || rdv_check(reply, bytes) != int(RdvCode::kLoginAnswer)) continue;
    ++answers.heard;
    if (rdv_payload(reply)[0] != 0) answers.refused = true;
  }
}

int login_verdict(const LoginAnswers& answers) {
  if (answers.refused) return kCheckRefused;
  if (answers.heard > answers.asked) {
    server_log("login check answered %d times for %d questions: refused\n", answers.heard,
               answers.asked);
    return kCheckRefused;
  }
  return kCheckAccepted;
}

int login_exchange(const uint8_t* request, int bytes) {
  RendezvousTarget target = rendezvous_target();
  if (!target.host) return kCheckNoAnswer;
  int socket = udp_socket_connect(Endpoint{target.host->address(), target.port});
  if (socket == kInvalidSocket) return kCheckNoAnswer;
  LoginAnswers answers;
  for (int wait_ms : kTryWaitsMs) {
    udp_send(socket, request, bytes);
    ++answers.asked;
    listen_out(socket, Clock::now() + std::chrono::milliseconds(wait_ms), answers);
    if (answers.heard > 0) break;
  }
  socket_close(socket);
  return answers.heard > 0 ? login_verdict(answers) : kCheckNoAnswer;
}

void put_text(uint8_t* field, const char* text, size_t field_size) {
  if (!text) return;
  std::memcpy(field, text, strnlen(text, field_size - 1));
}

}  // namespace

int rendezvous_login_check(const char* text, int kind, const char* password) {
  uint8_t request[kRdvHeaderSize + kLoginCheckLength] = {};
  uint8_t* p = rdv_payload(request);
  put_text(p, text, 32);
  put_text(p + 32, password, 64);
  p[96] = uint8_t(kind);
  int bytes = rdv_fill(request, RdvCode::kLoginCheck, kLoginCheckLength);
  int result = login_exchange(request, bytes);
  secure_wipe(request, sizeof request);
  return result;
}

std::string login_check_text(const char* uid, int channel) {
  char text[32];
  if (channel == 0)
    snprintf(text, sizeof text, "%s", uid);
  else
    snprintf(text, sizeof text, "%s:%03d", uid, channel);
  return text;
}

int remote_login_check(const char* uid, int channel, int login_type, const char* password) {
  std::string text = login_check_text(uid, channel);
  if (login_type == 1) return rendezvous_login_check(text.c_str(), kLoginCheckKindNoPassword, "");
  if (login_type == 2)
    return rendezvous_login_check(text.c_str(), kLoginCheckKindPassword, password);
  return kCheckRefused;
}

int rendezvous_update_check(const char model[16], uint32_t version, char* url) {
  if (url) url[0] = 0;
  uint8_t request[kRdvHeaderSize + kUpdateCheckLength] = {};
  uint8_t* p = rdv_payload(request);
  p[0] = kUpdateCheckMarker;
  put_u32le(p + 1, version);
  std::memcpy(p + 5, model, 16);
  int bytes = rdv_fill(request, RdvCode::kUpdateCheck, kUpdateCheckLength);
  uint8_t reply[kRdvBufferSize];
  if (exchange(request, bytes, RdvCode::kUpdateAnswer, reply) < 0) return kCheckNoAnswer;
  const uint8_t* answer = rdv_payload(reply);
  if (answer[0] == kUpdateStatusNone) return 0;
  if (answer[0] != kUpdateStatusNewer) return kCheckRefused;
  if (url) {
    const char* text = reinterpret_cast<const char*>(answer + 1);
    size_t length = strnlen(text, kUpdateUrlRoom - 1);
    std::memcpy(url, text, length);
    url[length] = 0;
  }
  return 1;
}

int firmware_check(char* url) {
  ModelBlock model = last_model_block();
  return rendezvous_update_check(model.model, model.version_word2, url);
}

}  // namespace pinewell

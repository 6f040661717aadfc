#include "libpinewell/server_question.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "libpinewell/sentinel_ports.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"

namespace pinewell {
namespace {

using Clock = std::chrono::steady_clock;

// What has been heard so far for one question.
struct Hearing {
  int asked = 0;
  int answers = 0;
  std::vector<uint8_t> answer;  // the first answer's payload
  std::string odd;              // why the question is refused; empty while nothing odd
};

void note_odd(Hearing& h, const std::string& why) {
  if (h.odd.empty()) h.odd = why;
}

void take_datagram(const Question& q, Hearing& h, const uint8_t* datagram, int bytes,
                   Endpoint from) {
  if (from != q.server) {
    note_odd(h, "a datagram from " + ip_text(from.ip) + ":" +
                    std::to_string(port_to_host_order(from.port)));
    return;
  }
  if (rdv_check(datagram, bytes) != int(q.answer_code)) {
    note_odd(h, "a datagram that is not the answer");
    return;
  }
  const uint8_t* payload = rdv_payload(datagram);
  std::vector<uint8_t> answer(payload, payload + rdv_payload_length(datagram));
  if (++h.answers > h.asked) {
    note_odd(h, std::to_string(h.answers) + " answers to " + std::to_string(h.asked) +
                    " questions");
  } else if (h.answers == 1) {
    h.answer = std::move(answer);
  } else if (answer != h.answer) {
    note_odd(h, "answers that differ");
  }
}

void note_sentinels(const SentinelPorts& sentinels, uint64_t heard_before, Hearing& h) {
  if (sentinels.heard() != heard_before) note_odd(h, "datagrams on ports that asked nothing");
}

// Listens on the question's socket and the sentinels until `deadline`, or
// until something odd or a final answer is heard.
void listen_out(const Question& q, int socket, SentinelPorts& sentinels, uint64_t sentinels_before,
                Clock::time_point deadline, Hearing& h) {
  std::vector<pollfd> fds{{socket, POLLIN, 0}};
  for (int fd : sentinels.sockets()) fds.push_back(pollfd{fd, POLLIN, 0});
  uint8_t datagram[kRdvBufferSize];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    int ready = poll(fds.data(), fds.size(), int(left.count()));
    if (ready < 0 && errno != EINTR) return;
    for (size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) sentinels.drain(fds[i].fd);
    note_sentinels(sentinels, sentinels_before, h);
    if (fds[0].revents) {
      Endpoint from;
      int bytes = udp_receive(socket, datagram, kRdvBufferSize, 0, &from);
      if (bytes > 0) take_datagram(q, h, datagram, bytes, from);
    }
    if (!h.odd.empty()) return;
    // A refusal (or anything that lets nothing in) is safe to take at once.
    if (h.answers > 0 && !q.lets_in(h.answer.data())) return;
  }
}

}  // namespace

namespace {

// The question asked once, from a fresh random port.
QuestionOutcome ask_from_fresh_port(const Question& q, const uint8_t* request, int bytes) {
  QuestionOutcome outcome;
  if (!q.server.known()) return outcome;
  int socket = udp_socket_on_random_port();
  if (socket == kInvalidSocket) return outcome;
  std::shared_ptr<SentinelPorts> sentinels = SentinelPorts::acquire();
  uint64_t sentinels_before = sentinels->heard();
  Hearing h;
  for (int wait_ms : kQuestionTryWaitsMs) {
    if (udp_send_to(socket, request, bytes, q.server)) ++h.asked;
    listen_out(q, socket, *sentinels, sentinels_before, Clock::now() + std::chrono::milliseconds(wait_ms),
               h);
    // The try in which the first answer came has been listened out.
    if (h.answers > 0 || !h.odd.empty()) break;
  }
  socket_close(socket);
  note_sentinels(*sentinels, sentinels_before, h);
  if (!h.odd.empty()) {
    server_log("%s refused: %s\n", q.what, h.odd.c_str());
    outcome.result = QuestionResult::kRefused;
  } else if (h.answers > 0) {
    outcome.result = QuestionResult::kAnswered;
    outcome.answer = std::move(h.answer);
  }
  return outcome;
}

}  // namespace

QuestionOutcome ask_server(const Question& q, const uint8_t* request, int bytes) {
  QuestionOutcome first = ask_from_fresh_port(q, request, bytes);
  if (first.result != QuestionResult::kAnswered || !q.lets_in(first.answer.data())) return first;
  // A forger spraying answers blind may hit the port of one question; the
  // server answers a second one from another fresh port too, the forger
  // would have to hit both.
  QuestionOutcome second = ask_from_fresh_port(q, request, bytes);
  if (second.result == QuestionResult::kAnswered && second.answer == first.answer) return first;
  if (second.result == QuestionResult::kAnswered) {
    server_log("%s refused: the second asking was answered otherwise\n", q.what);
    second.result = QuestionResult::kRefused;
  }
  second.answer.clear();
  return second;
}

}  // namespace pinewell

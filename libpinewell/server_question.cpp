#include "libpinewell/server_question.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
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

// One of the two askings of a question: its socket and what it heard.
struct Asking {
  int socket = kInvalidSocket;
  int asked = 0;
  int answers = 0;
  std::vector<uint8_t> answer;  // the first answer's payload
};

// What has been heard so far for one question, on both askings.
struct Hearing {
  Asking askings[kQuestionAskings];
  std::string odd;  // why the question is refused; empty while nothing odd
};

void note_odd(Hearing& h, const std::string& why) {
  if (h.odd.empty()) h.odd = why;
}

void take_datagram(const Question& q, Hearing& h, Asking& a, const uint8_t* datagram, int bytes,
                   Endpoint from) {
  // Nothing from another address is ever taken as an answer, so it is no
  // forgery either: junk that must not refuse the check.
  if (from.ip != q.server.ip) return;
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
  if (++a.answers > a.asked) {
    note_odd(h, std::to_string(a.answers) + " answers to " + std::to_string(a.asked) + " questions");
  } else if (a.answers == 1) {
    a.answer = std::move(answer);
  } else if (answer != a.answer) {
    note_odd(h, "answers that differ");
  }
}

// Reads every datagram waiting on the asking's socket.
void take_waiting(const Question& q, Hearing& h, Asking& a) {
  uint8_t datagram[kRdvBufferSize];
  for (;;) {
    Endpoint from;
    int bytes = udp_receive(a.socket, datagram, kRdvBufferSize, 0, &from);
    if (bytes <= 0) return;
    take_datagram(q, h, a, datagram, bytes, from);
  }
}

void note_sentinels(const SentinelPorts& sentinels, uint64_t heard_before, Hearing& h) {
  if (sentinels.heard() != heard_before) note_odd(h, "datagrams on ports that asked nothing");
}

// The answer of an asking that lets nothing in (a refusal), or null.
const Asking* answered_without_letting_in(const Question& q, const Hearing& h) {
  for (const Asking& a : h.askings)
    if (a.answers > 0 && !q.lets_in(a.answer.data())) return &a;
  return nullptr;
}

bool both_answered(const Hearing& h) {
  return std::all_of(std::begin(h.askings), std::end(h.askings),
                     [](const Asking& a) { return a.answers > 0; });
}

// Listens on both askings' sockets and the sentinels until `deadline`, or
// until something odd or an answer that lets nothing in is heard.
void listen_out(const Question& q, Hearing& h, SentinelPorts& sentinels, uint64_t sentinels_before,
                Clock::time_point deadline) {
  std::vector<pollfd> fds;
  for (const Asking& a : h.askings) fds.push_back(pollfd{a.socket, POLLIN, 0});
  for (int fd : sentinels.sockets()) fds.push_back(pollfd{fd, POLLIN, 0});
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    int ready = poll(fds.data(), fds.size(), int(left.count()));
    if (ready < 0 && errno != EINTR) return;
    for (size_t i = kQuestionAskings; i < fds.size(); ++i)
      if (fds[i].revents) sentinels.drain(fds[i].fd);
    note_sentinels(sentinels, sentinels_before, h);
    for (int i = 0; i < kQuestionAskings; ++i)
      if (fds[size_t(i)].revents) take_waiting(q, h, h.askings[i]);
    if (!h.odd.empty()) return;
    // A refusal (or anything that lets nothing in) is safe to take at once.
    if (answered_without_letting_in(q, h)) return;
  }
}

// Asks on every asking still without an answer, in turns of the try
// waits, until both are answered or something final is heard.
void ask_and_listen(const Question& q, Hearing& h, const uint8_t* request, int bytes) {
  std::shared_ptr<SentinelPorts> sentinels = SentinelPorts::acquire(q.server.ip);
  uint64_t sentinels_before = sentinels->heard();
  for (int wait_ms : kQuestionTryWaitsMs) {
    for (Asking& a : h.askings)
      if (a.answers == 0 && udp_send_to(a.socket, request, bytes, q.server)) ++a.asked;
    listen_out(q, h, *sentinels, sentinels_before, Clock::now() + std::chrono::milliseconds(wait_ms));
    // The try in which the last answer came has been listened out.
    if (!h.odd.empty() || answered_without_letting_in(q, h) || both_answered(h)) break;
  }
  note_sentinels(*sentinels, sentinels_before, h);
}

// What the question comes to, from what was heard.
QuestionOutcome verdict(const Question& q, Hearing& h) {
  QuestionOutcome outcome;
  if (h.odd.empty() && both_answered(h) && h.askings[0].answer != h.askings[1].answer)
    note_odd(h, "the second asking was answered otherwise");
  if (!h.odd.empty()) {
    server_log("%s refused: %s\n", q.what, h.odd.c_str());
    outcome.result = QuestionResult::kRefused;
  } else if (const Asking* refusal = answered_without_letting_in(q, h)) {
    outcome.result = QuestionResult::kAnswered;
    outcome.answer = refusal->answer;
  } else if (both_answered(h)) {
    outcome.result = QuestionResult::kAnswered;
    outcome.answer = std::move(h.askings[0].answer);
  }
  return outcome;
}

}  // namespace

QuestionOutcome ask_server(const Question& q, const uint8_t* request, int bytes) {
  if (!q.server.known()) return QuestionOutcome{};
  Hearing h;
  for (Asking& a : h.askings) a.socket = udp_socket_on_random_port();
  bool sockets_made = std::none_of(std::begin(h.askings), std::end(h.askings),
                                   [](const Asking& a) { return a.socket == kInvalidSocket; });
  if (sockets_made) ask_and_listen(q, h, request, bytes);
  for (Asking& a : h.askings)
    if (a.socket != kInvalidSocket) socket_close(a.socket);
  return sockets_made ? verdict(q, h) : QuestionOutcome{};
}

}  // namespace pinewell

// One question to the rendezvous server (a login check or an update check)
// and the one answer that only the server can give.
//
// The answers carry nothing that ties them to the question, so anyone who
// can send from the server's address could answer in its place by trying
// every port the question may have come from. Therefore:
// - the question is asked twice at once, from two random ports of the whole
//   range, each asking on a socket of its own;
// - an answer counts only from the server's exact address and port;
// - whatever else is heard in the server's name refuses the question,
//   logged once: a datagram from the server's address but another port or
//   of another kind, more answers than questions, answers that differ, a
//   datagram on a sentinel port (which asked nothing). Datagrams from other
//   addresses could never be taken and are skipped;
// - an answer that would let something in is taken only once the wait of
//   the try in which it came has been listened out, so that the server's
//   own answer, which still comes, is heard beside a forged one;
// - an answer that would let something in is taken only when both askings
//   got it: a blind forger would have to hit both ports and no sentinel;
// - no answer is no answer: never taken as accepted.
#pragma once
#include <cstdint>
#include <vector>

#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

// How long each try waits. The first is long enough for a server across
// the world (round trip and all), so that a slow server is still heard
// before the question is asked again; 2 s in all, both askings together.
constexpr int kQuestionTryWaitsMs[] = {1000, 500, 500};
constexpr int kQuestionAskings = 2;

enum class QuestionResult { kAnswered, kNoAnswer, kRefused };

struct QuestionOutcome {
  QuestionResult result = QuestionResult::kNoAnswer;
  std::vector<uint8_t> answer;  // the answer's payload when answered
};

struct Question {
  const char* what = "";  // what the log line names, e.g. "login check"
  Endpoint server;
  RdvCode answer_code = RdvCode(0);
  // True when an answer must be listened out before it is taken (it lets
  // something in); others are final at once.
  bool (*lets_in)(const uint8_t* payload) = nullptr;
};

// Sends `request` (a whole datagram) from both askings, again at each try
// from an asking still without an answer, and listens as above.
QuestionOutcome ask_server(const Question& question, const uint8_t* request, int bytes);

}  // namespace pinewell

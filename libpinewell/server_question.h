// One question to the rendezvous server (a login check or an update check)
// on a socket of its own, and the one answer that only the server can give.
//
// The answers carry nothing that ties them to the question, so anyone who
// can send from the server's address could answer in its place by trying
// every port the question may have come from. Therefore:
// - the question goes out from a random port of the whole range;
// - an answer counts only from the server's exact address and port;
// - whatever else is heard refuses the question, logged once: a datagram
//   from elsewhere or of another kind, more answers than questions,
//   answers that differ, a datagram on a sentinel port (which asked
//   nothing);
// - an answer that would let something in is taken only once the wait of
//   its try has been listened out, so that the server's own answer, which
//   still comes, is heard beside a forged one;
// - an answer that would let something in is taken only when the question,
//   asked once more from another fresh port, gets the same answer: a blind
//   forger would have to hit both ports and no sentinel;
// - no answer is no answer: never taken as accepted.
#pragma once
#include <cstdint>
#include <vector>

#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

// How long each try waits. The first is long enough for a server across
// the world (round trip and all), so that a slow server is still heard
// before the question is asked again; 2 s in all.
constexpr int kQuestionTryWaitsMs[] = {1000, 500, 500};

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

// Sends `request` (a whole datagram) up to once per try until an answer
// comes, and listens as above; an answer that lets something in is asked
// for twice.
QuestionOutcome ask_server(const Question& question, const uint8_t* request, int bytes);

}  // namespace pinewell

/*
 * Builds the login-check and update-check requests and interprets the server's answers. Each *_at
 * function fills a zero-initialised stack buffer, adds the header with rdv_fill and passes
 * ask_server the answer code it expects together with a predicate on the answer. It then maps the
 * outcome to kCheckAccepted, kCheckNoAnswer or kCheckRefused. The functions without _at take the
 * server from rendezvous_target(), which yields an empty Endpoint when no host is set.
 */
#include "libpinewell/rendezvous_checks.h"

#include <cstdio>
#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/command_server.h"
#include "libpinewell/password_block.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_question.h"

namespace pinewell {
namespace {

constexpr int kLoginCheckLength = 97;
constexpr int kUpdateCheckLength = 21;
constexpr uint8_t kUpdateCheckMarker = 3;
constexpr int kUpdateStatusNone = 0;
constexpr int kUpdateStatusNewer = 1;

Endpoint server_endpoint() {
  RendezvousTarget target = rendezvous_target();
  if (!target.host) return Endpoint{};
  return Endpoint{target.host->address(), target.port};
}

bool login_accepted(const uint8_t* answer) { return answer[0] == 0; }
bool update_offered(const uint8_t* answer) { return answer[0] == kUpdateStatusNewer; }

// Copies at most field_size - 1 bytes and writes no terminator; the zero-filled request supplies
// one. A null text leaves the field zero.
void put_text(uint8_t* field, const char* text, size_t field_size) {
  if (!text) return;
  std::memcpy(field, text, strnlen(text, field_size - 1));
}

}  // namespace

int rendezvous_login_check(const char* text, int kind, const char* password) {
  return rendezvous_login_check_at(server_endpoint(), text, kind, password);
}

int rendezvous_login_check_at(Endpoint server, const char* text, int kind, const char* password) {
  // Payload: 32 bytes of text, then 64 of password, then the kind at offset 96, 97 bytes in all.
  uint8_t request[kRdvHeaderSize + kLoginCheckLength] = {};
  uint8_t* p = rdv_payload(request);
  put_text(p, text, 32);
  put_text(p + 32, password, 64);
  p[96] = uint8_t(kind);
  int bytes = rdv_fill(request, RdvCode::kLoginCheck, kLoginCheckLength);
  Question question{"login check", server, RdvCode::kLoginAnswer, login_accepted};
  QuestionOutcome outcome = ask_server(question, request, bytes);
  // The buffer held the password, so it is wiped before the outcome is read.
  secure_wipe(request, sizeof request);
  if (outcome.result == QuestionResult::kNoAnswer) return kCheckNoAnswer;
  if (outcome.result == QuestionResult::kRefused) return kCheckRefused;
  // The answer's first byte decides: 0 accepts, any other value refuses.
  return login_accepted(outcome.answer.data()) ? kCheckAccepted : kCheckRefused;
}

// snprintf cuts the text to 31 characters. Example: uid "ABC" on channel 5 gives "ABC:005"; on
// channel 0 it gives "ABC".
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
  // Type 1 asks with kind 0 and an empty password, type 2 with kind 2 and the password; any other
  // type is refused without asking.
  if (login_type == 1) return rendezvous_login_check(text.c_str(), kLoginCheckKindNoPassword, "");
  if (login_type == 2)
    return rendezvous_login_check(text.c_str(), kLoginCheckKindPassword, password);
  return kCheckRefused;
}

int rendezvous_update_check(const char model[16], uint32_t version, char* url) {
  return rendezvous_update_check_at(server_endpoint(), model, version, url);
}

int rendezvous_update_check_at(Endpoint server, const char model[16], uint32_t version,
                               char* url) {
  if (url) url[0] = 0;
  uint8_t request[kRdvHeaderSize + kUpdateCheckLength] = {};
  uint8_t* p = rdv_payload(request);
  // Payload: marker at 0, version little-endian at 1, then the 16 model bytes at 5, 21 bytes in
  // all.
  p[0] = kUpdateCheckMarker;
  put_u32le(p + 1, version);
  std::memcpy(p + 5, model, 16);
  int bytes = rdv_fill(request, RdvCode::kUpdateCheck, kUpdateCheckLength);
  Question question{"update check", server, RdvCode::kUpdateAnswer, update_offered};
  QuestionOutcome outcome = ask_server(question, request, bytes);
  if (outcome.result == QuestionResult::kNoAnswer) return kCheckNoAnswer;
  if (outcome.result == QuestionResult::kRefused) return kCheckRefused;
  const uint8_t* answer = outcome.answer.data();
  // Status 0 means no update, 1 means a newer version; any other status counts as refused (-2).
  if (answer[0] == kUpdateStatusNone) return 0;
  if (answer[0] != kUpdateStatusNewer) return kCheckRefused;
  if (url) {
    const char* text = reinterpret_cast<const char*>(answer + 1);
    // Copies at most 255 bytes and terminates them, so url needs kUpdateUrlRoom bytes.
    size_t length = strnlen(text, kUpdateUrlRoom - 1);
    std::memcpy(url, text, length);
    url[length] = 0;
  }
  return 1;
}

int firmware_check(char* url) {
  // The model's version_word2 is the version asked about.
  ModelBlock model = last_model_block();
  return rendezvous_update_check(model.model, model.version_word2, url);
}

}  // namespace pinewell

// One conversation with one camera over HTTP SOAP: its gSOAP context, the
// credentials, the camera's own clock and the rules by which a refused call
// is tried again with a login.
//
// Cameras differ in how they want to be logged in: most take a WS-Security
// username token stamped with *their* clock (so the offset from ours is
// asked for first, which needs no login); many also or instead ask for HTTP
// Digest with a 401 answer; some refuse even GetCapabilities without a token.
// Every call goes through call() or call_token_when_refused() so that each
// camera gets what it asks for, and every failure is logged once, naming the
// step and the camera, never the credentials.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "onvif/onvif_context.h"
#include "onvif/onvif_utc_time.h"

struct http_da_info;

class OnvifSession {
 public:
  // `device` names the camera in log lines (its IP text). user and password
  // are "ANSI" (GBK), null or empty for none. A quiet session (the search)
  // logs its failures only.
  OnvifSession(std::string device, const char* user, const char* password, int timeout_ms,
               bool quiet = false);
  ~OnvifSession();
  OnvifSession(const OnvifSession&) = delete;
  OnvifSession& operator=(const OnvifSession&) = delete;

  // False when gSOAP could not make the context (logged).
  bool ok() const { return context_ != nullptr; }
  soap* context() const { return context_.get(); }
  const std::string& device() const { return device_; }
  bool quiet() const { return quiet_; }
  // Both user and password given and non-empty.
  bool has_credentials() const { return has_credentials_; }

  // With credentials, asks the device service at `device_xaddr` for the
  // camera's clock (a call that needs no login) and stamps every later token
  // with our UTC moved by the camera's offset. Without an answer the offset
  // stays 0, logged.
  void learn_camera_clock(const std::string& device_xaddr);
  // The time record of this operation: every token of it carries it.
  const OnvifUtcTime& token_time() const { return token_time_; }
  int64_t camera_offset_ms() const { return offset_ms_; }

  // Makes one call through `send` (one soap_call_... on context()), with a
  // header holding only a fresh username token when `with_token`, else no
  // header. Answered 401 with an HTTP Digest challenge, it is sent once more
  // with HTTP Digest as well as a fresh token; later calls of the session
  // then carry the digest from the start, and are challenged afresh once
  // when the camera has moved to a new nonce. Returns the context's error.
  int call(bool with_token, const std::function<int()>& send);

  // For calls that need no login: first without a token; refused as not
  // authorised (a NotAuthorized fault or HTTP 401), once more with one.
  int call_token_when_refused(const std::function<int()>& send);

  // "<step> error: <code>, <fault code>, <fault text> (camera <device>)\n",
  // the context's last error.
  void log_call_failure(const char* step) const;
  // "<what> (camera <device>)\n".
  void log_failure(const std::string& what) const;

 private:
  void set_token_header();
  bool digest_challenge_received() const;
  void forget_digest();
  bool refused_as_unauthorised() const;

  std::string device_;
  std::string user_;      // UTF-8 copies for HTTP Digest
  std::string password_;
  const char* token_user_;      // as given, for the token (which converts itself)
  const char* token_password_;
  bool has_credentials_ = false;
  bool quiet_ = false;
  bool credentials_reported_ = false;
  bool token_sent_ = false;  // the last call went out with a token at the end
  int64_t offset_ms_ = 0;
  OnvifUtcTime token_time_;
  std::unique_ptr<http_da_info> digest_;  // set once the camera asked for HTTP Digest
  bool digest_worked_ = false;            // and a call with it got past the login
  SoapContext context_;
};

#include "onvif/onvif_session.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "httpda.h"  // gSOAP's HTTP digest plugin
#include "onvif/onvif_soap.h"
#include "onvif/username_token.h"
#include "platform/base/clock.h"
#include "platform/base/text_codec.h"

namespace {

bool usable(const char* text) { return text && *text; }

// The UTC time a GetSystemDateAndTime answer gives; false when it gives none
// (some cameras answer with their local time and zone only).
bool camera_utc(const _tds__GetSystemDateAndTimeResponse& answer, OnvifUtcTime* time) {
  const tt__SystemDateTime* system = answer.SystemDateAndTime;
  const tt__DateTime* utc = system ? system->UTCDateTime : nullptr;
  if (!utc || !utc->Date || !utc->Time) return false;
  const tt__Date& date = *utc->Date;
  const tt__Time& clock = *utc->Time;
  if (!date.Year || !date.Month || !date.Day || !clock.Hour || !clock.Minute || !clock.Second) {
    return false;
  }
  time->year = *date.Year;
  time->month = *date.Month;
  time->day = *date.Day;
  time->hour = *clock.Hour;
  time->minute = *clock.Minute;
  time->second = *clock.Second;
  // A year beyond four digits is no clock's (and would overflow the
  // millisecond arithmetic); a clock reset to 1970 or 2000 is still one.
  return time->year >= 1 && time->year <= 9999 && time->month >= 1 && time->month <= 12 &&
         time->day >= 1 && time->day <= 31 &&
         time->hour >= 0 && time->hour < 24 && time->minute >= 0 && time->minute < 60 &&
         time->second >= 0 && time->second <= 60;
}

bool contains_ignoring_case(const char* text, const char* part) {
  return text && strcasestr(text, part) != nullptr;
}

}  // namespace

OnvifSession::OnvifSession(std::string device, const char* user, const char* password,
                           int timeout_ms, bool quiet)
    : device_(std::move(device)),
      token_user_(user),
      token_password_(password),
      has_credentials_(usable(user) && usable(password)),
      quiet_(quiet),
      token_time_(onvif_utc_now()),
      context_(onvif_new_context(timeout_ms)) {
  if (has_credentials_) {
    user_ = platform::gbk_to_utf8(user);
    password_ = platform::gbk_to_utf8(password);
  }
  if (!context_) {
    std::printf("line %d sopa new error (camera %s)\r\n", __LINE__, device_.c_str());
    return;
  }
  if (soap_register_plugin(context_.get(), http_da) != SOAP_OK) {
    log_failure("HTTP digest plugin not registered");
  }
}

OnvifSession::~OnvifSession() {
  // The digest store is the plugin's; it must go while the context lives.
  if (digest_ && context_) http_da_release(context_.get(), digest_.get());
}

void OnvifSession::learn_camera_clock(const std::string& device_xaddr) {
  if (!has_credentials_ || !context_) return;
  _tds__GetSystemDateAndTime request;
  soap_default__tds__GetSystemDateAndTime(context(), &request);
  _tds__GetSystemDateAndTimeResponse answer;
  soap_default__tds__GetSystemDateAndTimeResponse(context(), &answer);
  const int result = call(false, [&] {
    return soap_call___tds__GetSystemDateAndTime(context(), device_xaddr.c_str(), nullptr,
                                                 &request, &answer);
  });
  OnvifUtcTime camera_time;
  if (result != SOAP_OK) {
    log_call_failure("soap_call___tds__GetSystemDateAndTime");
    return;
  }
  if (!camera_utc(answer, &camera_time)) {
    log_failure("GetSystemDateAndTime gave no UTC time, tokens carry ours");
    return;
  }
  const int64_t now_ms = platform::now_epoch_ms();
  offset_ms_ = onvif_epoch_ms(camera_time) - now_ms;
  token_time_ = onvif_utc_at(now_ms + offset_ms_);
  if (!quiet_) {
    std::printf("camera clock %+lld s from ours (camera %s)\n",
                static_cast<long long>(offset_ms_ / 1000), device_.c_str());
  }
}

void OnvifSession::set_token_header() {
  // A header of its own with nothing but the token: a header the camera
  // sent back must not be echoed to it.
  context()->header = nullptr;
  soap_header(context());
  // Without credentials there is no token; why is said once per session.
  if (!has_credentials_ && credentials_reported_) return;
  credentials_reported_ = true;
  if (quiet_) {
    onvif_set_username_token_quiet(context(), &token_time_, token_user_, token_password_);
  } else {
    onvif_set_username_token(context(), &token_time_, token_user_, token_password_);
  }
}

bool OnvifSession::digest_challenge_received() const {
  const auto* data = static_cast<const http_da_data*>(soap_lookup_plugin(context(), HTTP_DA_ID));
  return data && data->nonce && context()->authrealm;
}

bool OnvifSession::refused_as_unauthorised() const {
  if (context()->error == 401) return true;
  if (context()->error != SOAP_FAULT && context()->error != SOAP_CLI_FAULT &&
      context()->error != SOAP_SVR_FAULT) {
    return false;
  }
  return contains_ignoring_case(soap_fault_subcode(context()), "NotAuthorized") ||
         contains_ignoring_case(onvif_fault_text(context()), "not authorized");
}

int OnvifSession::call(bool with_token, const std::function<int()>& send) {
  if (!context_) return SOAP_EOM;
  if (with_token) {
    set_token_header();
  } else {
    context()->header = nullptr;
  }
  token_sent_ = with_token;
  if (digest_) http_da_restore(context(), digest_.get());
  int result = send();
  if (result == 401 && digest_worked_) {
    // The camera's nonce went stale. The plugin keeps the first challenge
    // of a realm, so the digest is dropped to be challenged afresh.
    forget_digest();
    result = send();
  }
  if (digest_ && result != 401) digest_worked_ = true;
  if (result != 401 || digest_ || !has_credentials_ || !digest_challenge_received()) {
    return context()->error;
  }
  // The camera asked for HTTP Digest: once more with it, and with a token
  // in case it wants both.
  digest_ = std::make_unique<http_da_info>();
  http_da_save(context(), digest_.get(), context()->authrealm, user_.c_str(), password_.c_str());
  set_token_header();
  token_sent_ = true;
  if (send() != 401) digest_worked_ = true;
  return context()->error;
}

void OnvifSession::forget_digest() {
  http_da_release(context(), digest_.get());
  digest_.reset();
  digest_worked_ = false;
}

int OnvifSession::call_token_when_refused(const std::function<int()>& send) {
  if (call(false, send) == SOAP_OK || token_sent_ || !has_credentials_ ||
      !refused_as_unauthorised()) {
    return context()->error;
  }
  return call(true, send);
}

void OnvifSession::log_call_failure(const char* step) const {
  std::printf("%s error: %d, %s, %s (camera %s)\n", step, context()->error,
              onvif_fault_code(context()), onvif_fault_text(context()), device_.c_str());
}

void OnvifSession::log_failure(const std::string& what) const {
  std::printf("%s (camera %s)\n", what.c_str(), device_.c_str());
}

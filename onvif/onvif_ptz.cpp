/*
 * Nudges a camera's pan-tilt head one step in a direction. The camera's services are found, the
 * first media profile's token is taken, presets are asked for, and a ContinuousMove is sent at a
 * fixed velocity with a time-out. The camera stops on its own after that time-out. Every request
 * runs through one OnvifSession, and its context holds the token and request data between calls.
 * The call order matters: the token must come from GetProfiles before GetPresets and
 * ContinuousMove can name it.
 */
#include "onvif/onvif_ptz.h"

#include <cstdio>
#include <string>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_session.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_tuning.h"

namespace {

struct PanTilt {
  float x;
  float y;
};

// Half-magnitude velocities along one axis each, x for pan and y for tilt, picked by direction -
// 1.
constexpr PanTilt kVelocities[] = {{-0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.0f, -0.5f}};

// The first profile's token, asked of the media service (where profiles
// live); null after a logged failure.
char* first_profile_token(OnvifSession& session, const std::string& media_xaddr) {
  soap* context = session.context();
  _trt__GetProfiles request;
  soap_default__trt__GetProfiles(context, &request);
  _trt__GetProfilesResponse response;
  soap_default__trt__GetProfilesResponse(context, &response);
  if (session.call(true, [&] {
        return soap_call___trt__GetProfiles(context, media_xaddr.c_str(), nullptr, &request,
                                            &response);
      }) != SOAP_OK) {
    session.log_call_failure("soap_call___trt__GetProfiles");
    return nullptr;
  }
  // Only the first profile is considered. An empty list, or a first profile without a token, fails
  // with no fallback to later profiles.
  if (response.__sizeProfiles < 1 || !response.Profiles[0].token) {
    session.log_failure("no profile for PTZ");
    return nullptr;
  }
  // The token points into data the session's context decoded, and it is used for the later calls
  // on the same session.
  return response.Profiles[0].token;
}

// Its answer is not used; cameras that want the presets asked first get it.
void get_presets(OnvifSession& session, const std::string& ptz_xaddr, char* token) {
  soap* context = session.context();
  _tptz__GetPresets request;
  soap_default__tptz__GetPresets(context, &request);
  request.ProfileToken = token;
  _tptz__GetPresetsResponse response;
  soap_default__tptz__GetPresetsResponse(context, &response);
  // A failed GetPresets is only logged; the move is still attempted.
  if (session.call(true, [&] {
        return soap_call___tptz__GetPresets(context, ptz_xaddr.c_str(), nullptr, &request,
                                            &response);
      }) != SOAP_OK) {
    session.log_call_failure("soap_call___tptz__GetPresets");
  }
}

// Moves at `velocity`; the camera stops by itself after kPtzNudgeTimeout.
// (A Stop sent at once would reach many cameras before the head moved.)
int continuous_move(OnvifSession& session, const std::string& ptz_xaddr, char* token,
                    PanTilt velocity) {
  soap* context = session.context();
  tt__Vector2D pan_tilt;
  soap_default_tt__Vector2D(context, &pan_tilt);
  pan_tilt.x = velocity.x;
  pan_tilt.y = velocity.y;
  tt__Vector1D zoom;
  soap_default_tt__Vector1D(context, &zoom);
  // Zoom speed is zero, so only the head pans or tilts.
  zoom.x = 0.0f;
  tt__PTZSpeed speed;
  soap_default_tt__PTZSpeed(context, &speed);
  speed.PanTilt = &pan_tilt;
  speed.Zoom = &zoom;
  _tptz__ContinuousMove request;
  soap_default__tptz__ContinuousMove(context, &request);
  request.ProfileToken = token;
  request.Velocity = &speed;
  // The time-out text is copied into the context, so the request owns its own copy while it is
  // sent.
  request.Timeout = soap_strdup(context, kPtzNudgeTimeout);
  _tptz__ContinuousMoveResponse response;
  soap_default__tptz__ContinuousMoveResponse(context, &response);
  if (session.call(true, [&] {
        return soap_call___tptz__ContinuousMove(context, ptz_xaddr.c_str(), nullptr, &request,
                                                &response);
      }) != SOAP_OK) {
    session.log_call_failure("soap_call___tptz__ContinuousMove");
    return -1;
  }
  return 0;
}

}  // namespace

int onvif_ptz_nudge_as(const char* ip, const char* user, const char* password, int direction) {
  // Directions outside kPtzLeft..kPtzDown are rejected before any network traffic. The velocity
  // lookup below relies on this check.
  if (direction < kPtzLeft || direction > kPtzDown) {
    std::printf("ptz: no direction %d (camera %s)\n", direction, ip ? ip : "");
    return -1;
  }
  OnvifSession session(ip ? ip : "", user, password, onvif_tuning().exchange_timeout_ms);
  // All categories: the profiles are the media service's, the moves the
  // PTZ service's, and a camera without PTZ still answers.
  OnvifServiceAddresses services;
  // All categories are asked for because the token comes from the media service and the move goes
  // to the PTZ service.
  if (onvif_find_services(session, tt__CapabilityCategory__All, &services) != 0) return -1;
  // Both services are required. When both are missing, the log names the missing PTZ service.
  if (services.ptz.empty() || services.media.empty()) {
    session.log_failure(services.ptz.empty()
                            ? "soap_call___tds__GetCapabilities error: no PTZ service"
                            : "soap_call___tds__GetCapabilities error: no media service");
    return -1;
  }

  char* token = first_profile_token(session, services.media);
  if (!token) return -1;
  get_presets(session, services.ptz, token);
  // The result is the move's alone; a GetPresets failure does not change it.
  return continuous_move(session, services.ptz, token, kVelocities[direction - 1]);
}

int onvif_ptz_nudge(const char* ip, int direction) {
  // Without credentials, the session sends no username token.
  return onvif_ptz_nudge_as(ip, nullptr, nullptr, direction);
}

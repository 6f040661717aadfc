#include "onvif/onvif_ptz.h"

#include <cstdio>
#include <string>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_context.h"
#include "onvif/onvif_probe.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_tuning.h"

namespace {

struct PanTilt {
  float x;
  float y;
};

constexpr PanTilt kVelocities[] = {{-0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.0f, -0.5f}};

void log_call_error(const char* call, soap* context) {
  std::printf("%s error: %d, %s, %s\n", call, context->error, onvif_fault_code(context),
              onvif_fault_text(context));
}

// The first profile's token at the PTZ service, null when there is none.
const char* first_profile_token(soap* context, const std::string& ptz_xaddr) {
  _trt__GetProfiles request;
  soap_default__trt__GetProfiles(context, &request);
  _trt__GetProfilesResponse response;
  soap_default__trt__GetProfilesResponse(context, &response);
  context->header = nullptr;
  if (soap_call___trt__GetProfiles(context, ptz_xaddr.c_str(), nullptr, &request, &response) !=
      SOAP_OK) {
    log_call_error("soap_call___trt__GetProfiles", context);
    return nullptr;
  }
  if (response.__sizeProfiles < 1 || !response.Profiles[0].token) {
    std::printf("no profile for PTZ\n");
    return nullptr;
  }
  return response.Profiles[0].token;
}

// Its answer is not used; cameras that want the presets asked first get it.
void get_presets(soap* context, const std::string& ptz_xaddr, char* token) {
  _tptz__GetPresets request;
  soap_default__tptz__GetPresets(context, &request);
  request.ProfileToken = token;
  _tptz__GetPresetsResponse response;
  soap_default__tptz__GetPresetsResponse(context, &response);
  context->header = nullptr;
  if (soap_call___tptz__GetPresets(context, ptz_xaddr.c_str(), nullptr, &request, &response) !=
      SOAP_OK) {
    log_call_error("soap_call___tptz__GetPresets", context);
  }
}

int continuous_move(soap* context, const std::string& ptz_xaddr, char* token, PanTilt velocity) {
  tt__Vector2D pan_tilt;
  soap_default_tt__Vector2D(context, &pan_tilt);
  pan_tilt.x = velocity.x;
  pan_tilt.y = velocity.y;
  tt__Vector1D zoom;
  soap_default_tt__Vector1D(context, &zoom);
  zoom.x = 0.0f;
  tt__PTZSpeed speed;
  soap_default_tt__PTZSpeed(context, &speed);
  speed.PanTilt = &pan_tilt;
  speed.Zoom = &zoom;
  _tptz__ContinuousMove request;
  soap_default__tptz__ContinuousMove(context, &request);
  request.ProfileToken = token;
  request.Velocity = &speed;
  _tptz__ContinuousMoveResponse response;
  soap_default__tptz__ContinuousMoveResponse(context, &response);
  context->header = nullptr;
  if (soap_call___tptz__ContinuousMove(context, ptz_xaddr.c_str(), nullptr, &request, &response) !=
      SOAP_OK) {
    log_call_error("soap_call___tptz__ContinuousMove", context);
    return -1;
  }
  return 0;
}

int stop_move(soap* context, const std::string& ptz_xaddr, char* token) {
  bool pan_tilt = true;
  bool zoom = false;
  _tptz__Stop request;
  soap_default__tptz__Stop(context, &request);
  request.ProfileToken = token;
  request.PanTilt = &pan_tilt;
  request.Zoom = &zoom;
  _tptz__StopResponse response;
  soap_default__tptz__StopResponse(context, &response);
  context->header = nullptr;
  if (soap_call___tptz__Stop(context, ptz_xaddr.c_str(), nullptr, &request, &response) != SOAP_OK) {
    log_call_error("soap_call___tptz__Stop", context);
    return -1;
  }
  return 0;
}

}  // namespace

int onvif_ptz_nudge(const char* ip, int direction) {
  if (direction < kPtzLeft || direction > kPtzDown) return -1;
  std::string device_xaddr;
  if (onvif_probe_camera(ip, &device_xaddr) != 0) return -1;

  SoapContext context = onvif_new_context(onvif_tuning().exchange_timeout_ms);
  if (!context) {
    std::printf("line %d sopa new error\r\n", __LINE__);
    return -1;
  }
  std::string ptz_xaddr;
  if (onvif_service_address(context.get(), device_xaddr, tt__CapabilityCategory__PTZ,
                            &ptz_xaddr) != SOAP_OK ||
      ptz_xaddr.empty()) {
    std::printf("line %d soap_call___tds__GetCapabilities error: %d, %s, %s\n", __LINE__,
                context->error, onvif_fault_code(context.get()), onvif_fault_text(context.get()));
    return -1;
  }

  char* token = const_cast<char*>(first_profile_token(context.get(), ptz_xaddr));
  if (!token) return -1;
  get_presets(context.get(), ptz_xaddr, token);
  if (continuous_move(context.get(), ptz_xaddr, token, kVelocities[direction - 1]) != 0) return -1;
  return stop_move(context.get(), ptz_xaddr, token);
}

#include "onvif/onvif_device_query.h"

#include <cstdio>
#include <string>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_probe.h"
#include "onvif/onvif_session.h"
#include "onvif/onvif_tuning.h"

int getOnvifRTSPStream(const char* ip, int /*port*/, const char* user, const char* password,
                       char** uri) {
  return onvif_query_stream_uri(ip, user, password, OnvifStreamChoice::kMain, uri);
}

int onvif_query_stream_uri(const char* ip, const char* user, const char* password,
                           OnvifStreamChoice choice, char** uri) {
  std::string device_xaddr;
  if (onvif_probe_camera(ip, &device_xaddr) != 0) return -1;

  OnvifSession session(ip, user, password, onvif_tuning().exchange_timeout_ms);
  if (!session.ok()) return -1;
  session.learn_camera_clock(device_xaddr);

  OnvifServiceAddresses services;
  if (onvif_service_addresses(session, device_xaddr, tt__CapabilityCategory__Media, &services) !=
      SOAP_OK) {
    session.log_call_failure("soap_call___tds__GetCapabilities");
    return -1;
  }
  if (services.media.empty()) {
    session.log_failure("soap_call___tds__GetCapabilities error: no media service");
    return -1;
  }
  std::printf("Media->XAddr:%s\n", services.media.c_str());
  return onvif_get_profile_uri(session, services.media.c_str(), choice, uri);
}

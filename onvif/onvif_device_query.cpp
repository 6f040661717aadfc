/*
 * Turns a camera's IP address and credentials into a stream address. A session is made with the
 * tuning's exchange time-out, the camera's services are found, and the media service's profiles
 * are asked for the chosen stream.
 */
#include "onvif/onvif_device_query.h"

#include <cstdio>
#include <string>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_session.h"
#include "onvif/onvif_tuning.h"

int getOnvifRTSPStream(const char* ip, int /*port*/, const char* user, const char* password,
                       char** uri) {
  // The main-stream case of onvif_query_stream_uri; the port is dropped.
  return onvif_query_stream_uri(ip, user, password, OnvifStreamChoice::kMain, uri);
}

int onvif_query_stream_uri(const char* ip, const char* user, const char* password,
                           OnvifStreamChoice choice, char** uri) {
  // A null ip becomes "", which onvif_probe_camera rejects with its own log line before any
  // traffic is sent.
  OnvifSession session(ip ? ip : "", user, password, onvif_tuning().exchange_timeout_ms);
  OnvifServiceAddresses services;
  if (onvif_find_services(session, tt__CapabilityCategory__Media, &services) != 0) return -1;
  // An empty media address ends here with -1 rather than being handed on to GetProfiles.
  if (services.media.empty()) {
    session.log_failure("soap_call___tds__GetCapabilities error: no media service");
    return -1;
  }
  std::printf("Media->XAddr:%s\n", services.media.c_str());
  return onvif_get_profile_uri(session, services.media.c_str(), choice, uri);
}

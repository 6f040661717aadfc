// GetCapabilities of a camera's device service: where its media and PTZ
// services are.
#pragma once
#include <string>

#include "onvif/onvif_soap.h"

class OnvifSession;

struct OnvifServiceAddresses {
  std::string media;  // "" when the camera names none
  std::string ptz;
};

// Calls GetCapabilities with the one category at `device_xaddr`, without a
// login unless the camera refuses it as not authorised. Returns the
// context's error (0 on success) with the addresses the answer names.
int onvif_service_addresses(OnvifSession& session, const std::string& device_xaddr,
                            enum tt__CapabilityCategory category, OnvifServiceAddresses* services);

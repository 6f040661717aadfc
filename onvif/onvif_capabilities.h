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

// The steps before any media or PTZ call: probes the camera named by
// session.device(), learns its clock (with credentials) and asks where its
// services are. 0, or -1 after the line that says why; a service the
// camera does not name is "".
int onvif_find_services(OnvifSession& session, enum tt__CapabilityCategory category,
                        OnvifServiceAddresses* services);

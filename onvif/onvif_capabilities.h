// GetCapabilities of a camera's device service for one category: where its
// media or PTZ service is.
#pragma once
#include <string>

#include "onvif/onvif_soap.h"

// Calls GetCapabilities with the one category at `device_xaddr`, without any
// SOAP header. Returns the context's error (0 on success) and fills
// `service_xaddr` with that category's service address, "" when the camera
// names none.
int onvif_service_address(soap* context, const std::string& device_xaddr,
                          enum tt__CapabilityCategory category, std::string* service_xaddr);

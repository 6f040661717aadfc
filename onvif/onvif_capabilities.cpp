/*
 * Finds where a camera's media and PTZ services are. onvif_find_services probes the camera, learns
 * its clock, then calls onvif_service_addresses. That function builds a one-category
 * GetCapabilities request in the session's gSOAP context, sends it through the session and copies
 * out the XAddr texts. Both functions fill the caller's OnvifServiceAddresses, which is reset
 * first so that an early return leaves both addresses "".
 */
#include "onvif/onvif_capabilities.h"

#include "onvif/onvif_probe.h"
#include "onvif/onvif_session.h"

namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

int onvif_service_addresses(OnvifSession& session, const std::string& device_xaddr,
                            enum tt__CapabilityCategory category, OnvifServiceAddresses* services) {
  *services = OnvifServiceAddresses();
  soap* context = session.context();
  // The category array comes from the context's own memory. It is freed along with the context's
  // other data, not here.
  auto* categories = static_cast<enum tt__CapabilityCategory*>(
      soap_malloc(context, sizeof(enum tt__CapabilityCategory)));
  // An allocation failure returns the context's error code, so the caller sees a nonzero result.
  if (!categories) return context->error;
  *categories = category;
  _tds__GetCapabilities request;
  soap_default__tds__GetCapabilities(context, &request);
  request.__sizeCategory = 1;
  request.Category = categories;
  _tds__GetCapabilitiesResponse response;
  soap_default__tds__GetCapabilitiesResponse(context, &response);
  const int result = session.call_token_when_refused([&] {
    return soap_call___tds__GetCapabilities(context, device_xaddr.c_str(), nullptr, &request,
                                            &response);
  });
  // An answer without a Capabilities element still returns SOAP_OK, with both addresses left "". A
  // category absent from the answer likewise stays "".
  if (result != SOAP_OK || !response.Capabilities) return result;
  const tt__Capabilities& capabilities = *response.Capabilities;
  if (capabilities.Media) services->media = text_or_empty(capabilities.Media->XAddr);
  if (capabilities.PTZ) services->ptz = text_or_empty(capabilities.PTZ->XAddr);
  return SOAP_OK;
}

int onvif_find_services(OnvifSession& session, enum tt__CapabilityCategory category,
                        OnvifServiceAddresses* services) {
  std::string device_xaddr;
  // A failed probe or a session that reports not ok both end here, before any SOAP call is made to
  // the device service.
  if (onvif_probe_camera(session.device().c_str(), &device_xaddr) != 0 || !session.ok()) return -1;
  session.learn_camera_clock(device_xaddr);
  if (onvif_service_addresses(session, device_xaddr, category, services) != SOAP_OK) {
    session.log_call_failure("soap_call___tds__GetCapabilities");
    return -1;
  }
  return 0;
}

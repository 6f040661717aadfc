#include "onvif/onvif_capabilities.h"

#include "onvif/onvif_session.h"

namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

int onvif_service_addresses(OnvifSession& session, const std::string& device_xaddr,
                            enum tt__CapabilityCategory category, OnvifServiceAddresses* services) {
  *services = OnvifServiceAddresses();
  soap* context = session.context();
  auto* categories = static_cast<enum tt__CapabilityCategory*>(
      soap_malloc(context, sizeof(enum tt__CapabilityCategory)));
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
  if (result != SOAP_OK || !response.Capabilities) return result;
  const tt__Capabilities& capabilities = *response.Capabilities;
  if (capabilities.Media) services->media = text_or_empty(capabilities.Media->XAddr);
  if (capabilities.PTZ) services->ptz = text_or_empty(capabilities.PTZ->XAddr);
  return SOAP_OK;
}

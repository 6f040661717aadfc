#include "onvif/onvif_capabilities.h"

namespace {

const char* category_address(const tt__Capabilities* capabilities,
                             enum tt__CapabilityCategory category) {
  if (!capabilities) return nullptr;
  if (category == tt__CapabilityCategory__Media && capabilities->Media) {
    return capabilities->Media->XAddr;
  }
  if (category == tt__CapabilityCategory__PTZ && capabilities->PTZ) return capabilities->PTZ->XAddr;
  return nullptr;
}

}  // namespace

int onvif_service_address(soap* context, const std::string& device_xaddr,
                          enum tt__CapabilityCategory category, std::string* service_xaddr) {
  service_xaddr->clear();
  auto* categories =
      static_cast<enum tt__CapabilityCategory*>(soap_malloc(context, sizeof(enum tt__CapabilityCategory)));
  if (!categories) return context->error;
  *categories = category;
  _tds__GetCapabilities request;
  soap_default__tds__GetCapabilities(context, &request);
  request.__sizeCategory = 1;
  request.Category = categories;
  _tds__GetCapabilitiesResponse response;
  soap_default__tds__GetCapabilitiesResponse(context, &response);
  context->header = nullptr;
  if (soap_call___tds__GetCapabilities(context, device_xaddr.c_str(), nullptr, &request, &response) !=
      SOAP_OK) {
    return context->error;
  }
  const char* address = category_address(response.Capabilities, category);
  if (address) *service_xaddr = address;
  return SOAP_OK;
}

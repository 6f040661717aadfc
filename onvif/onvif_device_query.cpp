#include "onvif/onvif_device_query.h"

#include <cstdio>
#include <string>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_context.h"
#include "onvif/onvif_probe.h"
#include "onvif/onvif_profile_uri.h"
#include "onvif/onvif_tuning.h"
#include "onvif/onvif_utc_time.h"

int getOnvifRTSPStream(const char* ip, int /*port*/, const char* user, const char* password,
                       char** uri) {
  std::string device_xaddr;
  if (onvif_probe_camera(ip, &device_xaddr) != 0) return -1;

  SoapContext context = onvif_new_context(onvif_tuning().exchange_timeout_ms);
  if (!context) {
    std::printf("line %d sopa new error\r\n", __LINE__);
    return -1;
  }
  const OnvifUtcTime time = onvif_utc_now();

  std::string media_xaddr;
  if (onvif_service_address(context.get(), device_xaddr, tt__CapabilityCategory__Media,
                            &media_xaddr) != SOAP_OK ||
      media_xaddr.empty()) {
    std::printf("line %d soap_call___tds__GetCapabilities error: %d, %s, %s\n", __LINE__,
                context->error, onvif_fault_code(context.get()), onvif_fault_text(context.get()));
    return -1;
  }
  std::printf("Media->XAddr:%s\n", media_xaddr.c_str());
  soap_header(context.get());
  return onvif_get_profile_uri(context.get(), media_xaddr.c_str(), &time, user, password, uri);
}

#include "onvif/onvif_probe.h"

#include <cstdio>
#include <thread>  // steady_clock: <chrono> itself does not compile for a GBK execution charset

#include "onvif/onvif_context.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_tuning.h"
#include "onvif/onvif_uri.h"
#include "onvif/ws_discovery.h"

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return int(left.count());
}

}  // namespace

std::string trusted_device_xaddr(const __wsdd__ProbeMatches& matches,
                                 const std::string& responder) {
  const wsdd__ProbeMatchesType* list = matches.wsdd__ProbeMatches;
  if (!list) return "";
  for (int i = 0; i < list->__sizeProbeMatch; ++i) {
    std::string xaddr = select_xaddr(list->ProbeMatch[i].XAddrs, responder);
    if (!xaddr.empty()) return xaddr;
  }
  return "";
}

int onvif_probe_camera(const char* ip, std::string* device_xaddr) {
  const OnvifTuning& tuning = onvif_tuning();
  if (!ip || !device_xaddr) return -1;
  SoapContext context = onvif_new_context(tuning.exchange_timeout_ms, true);
  if (!context) {
    std::printf("sopa new error\r\n");
    return -1;
  }
  wsdd__ProbeType probe;
  onvif_make_probe(context.get(), &probe);
  char endpoint[600];
  std::snprintf(endpoint, sizeof endpoint, "soap.udp://%s:%d/datagram", ip, tuning.discovery_port);
  if (send_discovery_probe(context.get(), endpoint, nullptr, &probe) != SOAP_OK) return -1;

  // Anyone on the network can answer; only the camera we asked is believed.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(tuning.exchange_timeout_ms);
  while (true) {
    onvif_set_receive_timeout_ms(context.get(), remaining_ms(deadline));
    __wsdd__ProbeMatches matches;
    if (recv_probe_matches(context.get(), &matches) != SOAP_OK) {
      if (soap_valid_socket(context->socket) && remaining_ms(deadline) > 0) continue;
      std::printf("soap error 2: %d, %s, %s\n", context->error, onvif_fault_code(context.get()),
                  onvif_fault_text(context.get()));
      close_probe_socket(context.get());
      return -1;
    }
    if (context->error) {
      std::printf("line %d soap error 1: %d, %s, %s\n", __LINE__, context->error,
                  onvif_fault_code(context.get()), onvif_fault_text(context.get()));
      close_probe_socket(context.get());
      return -1;
    }
    const std::string responder = onvif_peer_address(context.get());
    if (responder != ip || !matches.wsdd__ProbeMatches) {
      if (remaining_ms(deadline) > 0) continue;
      std::printf("soap error 2: %d, %s, %s\n", SOAP_EOF, "", "");
      close_probe_socket(context.get());
      return -1;
    }
    *device_xaddr = trusted_device_xaddr(matches, responder);
    close_probe_socket(context.get());
    return device_xaddr->empty() ? -1 : 0;
  }
}

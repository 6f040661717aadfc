/*
 * Finds a camera's device service with a unicast WS-Discovery probe sent through a UDP gSOAP
 * context. It then reads answers until one deadline, fixed once after the probe goes out, has
 * passed. Each receive gets only the time still left, so stray answers from other hosts cannot
 * stretch the wait. Only an answer sent from the camera's own address, whose match names that
 * address, is believed. Every return after the context exists closes the probe socket first.
 */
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
  // The result is negative once the deadline has passed. onvif_set_receive_timeout_ms raises
  // anything below 1 to 1 ms.
  return int(left.count());
}

}  // namespace

std::string trusted_device_xaddr(const __wsdd__ProbeMatches& matches,
                                 const std::string& responder) {
  const wsdd__ProbeMatchesType* list = matches.wsdd__ProbeMatches;
  if (!list) return "";
  // Matches are tried in answer order. The first one for which select_xaddr yields a non-empty
  // address wins.
  for (int i = 0; i < list->__sizeProbeMatch; ++i) {
    std::string xaddr = select_xaddr(list->ProbeMatch[i].XAddrs, responder);
    if (!xaddr.empty()) return xaddr;
  }
  return "";
}

int onvif_probe_camera(const char* ip, std::string* device_xaddr) {
  const OnvifTuning& tuning = onvif_tuning();
  // A null or empty ip and a null output pointer all give the same log line and -1.
  if (!ip || !*ip || !device_xaddr) {
    std::printf("probe: no camera address\n");
    return -1;
  }
  SoapContext context = onvif_new_context(tuning.exchange_timeout_ms, true);
  if (!context) {
    std::printf("sopa new error (camera %s)\r\n", ip);
    return -1;
  }
  wsdd__ProbeType probe;
  onvif_make_probe(context.get(), &probe);
  // An IPv6 literal goes in brackets: unbracketed, gSOAP finds no host in
  // the endpoint and writes the message to standard output instead.
  const std::string endpoint = "soap.udp://" + uri_host_text(ip) + ":" +
                               std::to_string(tuning.discovery_port) + "/datagram";
  if (send_discovery_probe(context.get(), endpoint.c_str(), nullptr, &probe) != SOAP_OK) {
    std::printf("probe error: %d, %s, %s (camera %s)\n", context->error,
                onvif_fault_code(context.get()), onvif_fault_text(context.get()), ip);
    close_probe_socket(context.get());
    return -1;
  }

  // Anyone on the network can answer; only the camera we asked is believed.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(tuning.exchange_timeout_ms);
  while (true) {
    // Example: with a 3000 ms exchange time-out and a stray answer at 1200 ms, the next receive
    // waits at most 1800 ms.
    onvif_set_receive_timeout_ms(context.get(), remaining_ms(deadline));
    __wsdd__ProbeMatches matches;
    if (recv_probe_matches(context.get(), &matches) != SOAP_OK) {
      // A failed receive is retried only while the socket is still open and time remains. A closed
      // socket or a spent deadline ends the probe.
      if (soap_valid_socket(context->socket) && remaining_ms(deadline) > 0) continue;
      std::printf("soap error 2: %d, %s, %s (camera %s)\n", context->error,
                  onvif_fault_code(context.get()), onvif_fault_text(context.get()), ip);
      close_probe_socket(context.get());
      return -1;
    }
    // A receive that returned SOAP_OK but left an error set on the context is still treated as a
    // failure.
    if (context->error) {
      std::printf("line %d soap error 1: %d, %s, %s (camera %s)\n", __LINE__, context->error,
                  onvif_fault_code(context.get()), onvif_fault_text(context.get()), ip);
      close_probe_socket(context.get());
      return -1;
    }
    const std::string responder = onvif_peer_address(context.get());
    // Answers from another host, or answers without a match list, are dropped while time remains.
    // Once time is spent, the probe reports SOAP_EOF.
    if (!same_host(responder, ip) || !matches.wsdd__ProbeMatches) {
      if (remaining_ms(deadline) > 0) continue;
      std::printf("soap error 2: %d, no answer (camera %s)\n", SOAP_EOF, ip);
      close_probe_socket(context.get());
      return -1;
    }
    *device_xaddr = trusted_device_xaddr(matches, responder);
    close_probe_socket(context.get());
    // The socket is already closed at this point, so it is released whether or not a usable
    // address was found.
    if (device_xaddr->empty()) {
      std::printf("probe: the answer names no device service of its own (camera %s)\n", ip);
      return -1;
    }
    return 0;
  }
}

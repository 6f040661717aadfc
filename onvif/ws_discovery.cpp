#include "onvif/ws_discovery.h"

#include <cstdio>
#include <random>

#include "onvif/onvif_soap.h"

namespace {

// Errors after which nothing more can arrive on the socket.
bool socket_finished(int error) {
  return error == SOAP_EOF || error == SOAP_TCP_ERROR || error == SOAP_UDP_ERROR;
}

int fail_receive(soap* context) {
  if (socket_finished(context->error)) close_probe_socket(context);
  return context->error;
}

}  // namespace

std::string onvif_new_message_id() {
  static thread_local std::random_device device;
  unsigned char guid[16];
  for (int i = 0; i < 16; i += 4) {
    const uint32_t value = device();
    for (int j = 0; j < 4; ++j) guid[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid[0],
                guid[1], guid[2], guid[3], guid[4], guid[5], guid[6], guid[7], guid[8], guid[9],
                guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  return text;
}

void onvif_make_probe(soap* context, wsdd__ProbeType* probe) {
  context->header = nullptr;
  soap_header(context);
  if (context->header) {
    context->header->wsa__MessageID = soap_strdup(context, onvif_new_message_id().c_str());
    context->header->wsa__To = soap_strdup(context, kDiscoveryTo);
    context->header->wsa__Action = soap_strdup(context, kDiscoveryProbeAction);
  }
  soap_default_wsdd__ProbeType(context, probe);
  probe->Types = soap_strdup(context, "");
  probe->Scopes = soap_new_wsdd__ScopesType(context);
  if (probe->Scopes) probe->Scopes->__item = soap_strdup(context, "");
}

int send_discovery_probe(soap* context, const char* endpoint, const char* action,
                         wsdd__ProbeType* probe) {
  return soap_send___wsdd__Probe(context, endpoint, action ? action : kOnvifNetworkProbeAction,
                                 probe);
}

int recv_probe_matches(soap* context, __wsdd__ProbeMatches* matches) {
  soap_default___wsdd__ProbeMatches(context, matches);
  soap_begin(context);
  if (soap_begin_recv(context) || soap_envelope_begin_in(context) || soap_recv_header(context) ||
      soap_body_begin_in(context)) {
    return fail_receive(context);
  }
  soap_get___wsdd__ProbeMatches(context, matches, "-wsdd:ProbeMatches", nullptr);
  // Another body element: a message, but no answer to us.
  if (context->error == SOAP_TAG_MISMATCH && context->level == 2) context->error = SOAP_OK;
  if (context->error || soap_body_end_in(context) || soap_envelope_end_in(context) ||
      soap_end_recv(context)) {
    return fail_receive(context);
  }
  return SOAP_OK;
}

void close_probe_socket(soap* context) {
  if (soap_valid_socket(context->socket)) soap_force_closesock(context);
}

#include "onvif/ws_discovery.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>

#include "onvif/onvif_soap.h"

namespace {

constexpr size_t kMaxDatagram = 65536;

// The context's receive time-out in milliseconds (gSOAP keeps seconds, or
// microseconds when negative).
int receive_timeout_ms(const soap* context) {
  if (context->recv_timeout > 0) return context->recv_timeout * 1000;
  if (context->recv_timeout < 0) return std::max(1, -context->recv_timeout / 1000);
  return -1;
}

// Waits for one datagram on the context's socket, noting its sender as
// gSOAP would. Nothing in time or a failed socket: closes the socket and
// returns SOAP_EOF or SOAP_UDP_ERROR.
int receive_datagram(soap* context, std::string* datagram) {
  if (!soap_valid_socket(context->socket)) return context->error = SOAP_EOF;
  pollfd waiting{context->socket, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, receive_timeout_ms(context));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    close_probe_socket(context);
    return context->error = ready == 0 ? SOAP_EOF : SOAP_UDP_ERROR;
  }
  datagram->resize(kMaxDatagram);
  socklen_t length = sizeof context->peer;
  const ssize_t received = recvfrom(context->socket, datagram->data(), datagram->size(), 0,
                                    &context->peer.addr, &length);
  if (received < 0) {
    close_probe_socket(context);
    return context->error = SOAP_UDP_ERROR;
  }
  context->peerlen = length;
  datagram->resize(size_t(received));
  return SOAP_OK;
}

// Parses one datagram as a whole message. gSOAP is given it as a stream,
// not the socket: left to itself it would read on into the next datagram
// when this one is broken, and close the socket at the end of input.
int parse_probe_matches(soap* context, const std::string& datagram,
                        __wsdd__ProbeMatches* matches) {
  std::istringstream input(datagram);
  const SOAP_SOCKET socket = context->socket;
  context->socket = SOAP_INVALID_SOCKET;
  context->is = &input;
  soap_begin(context);
  if (!soap_begin_recv(context) && !soap_envelope_begin_in(context) &&
      !soap_recv_header(context) && !soap_body_begin_in(context)) {
    soap_get___wsdd__ProbeMatches(context, matches, "-wsdd:ProbeMatches", nullptr);
    // Another body element: a message, but no answer to us.
    if (context->error == SOAP_TAG_MISMATCH && context->level == 2) context->error = SOAP_OK;
    if (!context->error && !soap_body_end_in(context) && !soap_envelope_end_in(context)) {
      soap_end_recv(context);
    }
  }
  context->is = nullptr;
  context->socket = socket;
  if (context->error == SOAP_EOF) context->error = SOAP_SYNTAX_ERROR;  // the datagram ended early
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

void onvif_make_probe(soap* context, wsdd__ProbeType* probe, const char* types) {
  context->header = nullptr;
  soap_header(context);
  if (context->header) {
    context->header->wsa__MessageID = soap_strdup(context, onvif_new_message_id().c_str());
    context->header->wsa__To = soap_strdup(context, kDiscoveryTo);
    context->header->wsa__Action = soap_strdup(context, kDiscoveryProbeAction);
  }
  soap_default_wsdd__ProbeType(context, probe);
  probe->Types = soap_strdup(context, types);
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
  std::string datagram;
  if (receive_datagram(context, &datagram) != SOAP_OK) return context->error;
  return parse_probe_matches(context, datagram, matches);
}

void release_received_messages(soap* context) {
  // soap_end would also close the socket; it is kept out of its reach.
  const SOAP_SOCKET socket = context->socket;
  context->socket = SOAP_INVALID_SOCKET;
  soap_destroy(context);
  soap_end(context);
  context->socket = socket;
}

void close_probe_socket(soap* context) {
  if (!soap_valid_socket(context->socket)) return;
  // A master socket belongs to whoever set it; it closes it.
  if (context->socket == context->master) {
    context->socket = SOAP_INVALID_SOCKET;
    return;
  }
  soap_force_closesock(context);
}

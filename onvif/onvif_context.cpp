#include "onvif/onvif_context.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "onvif/onvif_soap.h"

// The generated table of our namespaces (onvif_namespaces.cpp).
extern SOAP_NMAC struct Namespace namespaces[];

namespace {

// The largest answer we read. A camera with many channels answers
// GetProfiles in a few hundred kilobytes; more is a broken or hostile peer
// that would otherwise fill memory.
constexpr ULONG64 kMaxAnswerBytes = 8u << 20;

}  // namespace

void SoapContextDeleter::operator()(soap* context) const {
  soap_destroy(context);
  soap_end(context);
  soap_free(context);
}

SoapContext onvif_new_context(int timeout_ms, bool udp) {
  // Strings in and out of the bindings are UTF-8; credentials are converted
  // from the program's code page before they go in.
  SoapContext context(soap_new1(SOAP_C_UTFSTRING | (udp ? SOAP_IO_UDP : 0)));
  if (!context) return context;
  soap_set_namespaces(context.get(), namespaces);
  onvif_set_receive_timeout_ms(context.get(), timeout_ms);
  context->send_timeout = context->recv_timeout;
  context->connect_timeout = context->recv_timeout;
  context->recv_maxlength = kMaxAnswerBytes;
  return context;
}

void onvif_set_receive_timeout_ms(soap* context, int timeout_ms) {
  // gSOAP reads a negative time-out as microseconds.
  if (timeout_ms < 1) timeout_ms = 1;
  context->recv_timeout = -timeout_ms * 1000;
  // The receive time-out bounds each wait for data; an answer trickled a
  // byte at a time would never meet it. The whole message gets the same,
  // in the whole seconds gSOAP counts it in.
  context->transfer_timeout = (timeout_ms + 999) / 1000;
}

const char* onvif_fault_code(soap* context) {
  const char** code = soap_faultcode(context);
  return code && *code ? *code : "";
}

const char* onvif_fault_text(soap* context) {
  const char** text = soap_faultstring(context);
  return text && *text ? *text : "";
}

std::string onvif_peer_address(const soap* context) {
  if (context->peerlen == 0) return "";
  const auto* address = reinterpret_cast<const sockaddr*>(&context->peer);
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

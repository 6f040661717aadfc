// One gSOAP context per exchange with a camera: made with our namespace
// table and time-outs, ended and released when the owner lets go.
#pragma once
#include <memory>
#include <string>

struct soap;

struct SoapContextDeleter {
  void operator()(soap* context) const;  // ends and releases the context
};
using SoapContext = std::unique_ptr<soap, SoapContextDeleter>;

// A fresh context whose connect, send and receive waits are timeout_ms each,
// speaking SOAP over UDP when `udp` is set; null when gSOAP cannot make one.
SoapContext onvif_new_context(int timeout_ms, bool udp = false);

void onvif_set_receive_timeout_ms(soap* context, int timeout_ms);

// The fault code and text of the context's last error, "" when there is none
// (for the log lines that report a failed call).
const char* onvif_fault_code(soap* context);
const char* onvif_fault_text(soap* context);

// The dotted IPv4 address of the sender of the last message the context
// received (UDP), "" when unknown.
std::string onvif_peer_address(const soap* context);

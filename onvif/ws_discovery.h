// WS-Discovery (2005/04) over SOAP-over-UDP: the Probe we send and the
// ProbeMatches cameras answer with.
#pragma once
#include <string>

struct soap;
struct wsdd__ProbeType;
struct __wsdd__ProbeMatches;

inline constexpr const char* kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
inline constexpr const char* kDiscoveryProbeAction =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
inline constexpr const char* kOnvifNetworkProbeAction =
    "http://www.onvif.org/ver10/network/wsdl/Probe";
// The WS-Discovery type ONVIF cameras announce themselves with.
inline constexpr const char* kNetworkVideoTransmitter = "dn:NetworkVideoTransmitter";

// A fresh GUID in the MessageID form
// "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}".
std::string onvif_new_message_id();

// Sets the context's header to a probe's (new MessageID, To, Action) and
// fills `probe` with `types` (a QName list, "" for any) and empty Scopes,
// both in the context.
void onvif_make_probe(soap* context, wsdd__ProbeType* probe, const char* types = "");

// Sends the Probe one-way as SOAP over UDP to `endpoint`
// ("soap.udp://host:port..."). No action means the ONVIF network service's
// Probe action. Returns 0 or the context's error.
int send_discovery_probe(soap* context, const char* endpoint, const char* action,
                         wsdd__ProbeType* probe);

// Releases what the context holds for the messages received so far (the
// socket stays open): a long search must not grow with every datagram.
void release_received_messages(soap* context);

// Receives one message on the context's socket. 0 with `matches` filled
// (its ProbeMatches is null when the message was something else), or the
// context's error: after a time-out or socket failure the socket is closed;
// after a datagram that does not parse it stays open for the next one.
int recv_probe_matches(soap* context, __wsdd__ProbeMatches* matches);

void close_probe_socket(soap* context);

// The small pieces of URI handling the ONVIF client needs: service
// addresses from WS-Discovery answers and stream addresses from cameras.
#pragma once
#include <string>

// The host of "scheme://[user[:password]@]host[:port][/...]" (an IPv6 host
// without its brackets); "" when the text is not of that form.
std::string uri_host(const std::string& uri);
// The explicit port, -1 when there is none or it is not a number in 1..65535.
int uri_port(const std::string& uri);

// True when both name the same host: numeric addresses compared as the
// bytes they stand for (so "::ffff:10.0.0.1" is "10.0.0.1" and "FE80::1" is
// "fe80:0::1"; brackets and a zone are ignored), names without case.
bool same_host(const std::string& a, const std::string& b);

// The host as it goes into a URI: an IPv6 literal in brackets.
std::string uri_host_text(const std::string& host);

// True when the URI starts with "<scheme>://", case ignored.
bool uri_has_scheme(const std::string& uri, const char* scheme);

// The first http URI of a WS-Discovery XAddrs list (URIs separated by white
// space) whose host is (same_host) `responder`, the address the answer came from; ""
// when none is. An answer naming another host is not trusted.
std::string select_xaddr(const char* xaddrs, const std::string& responder);

// The RTSP port a camera at `ip` streams on: the port its stream URI gives
// after that address, else RTSP's 554.
int rtsp_port_for(const char* uri, const char* ip);

// The URI with any user and password removed, for log lines.
std::string uri_without_credentials(const std::string& uri);

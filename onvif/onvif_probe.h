// Asking one camera, by its IP address, where its device service is: a
// unicast WS-Discovery probe to its port 3702.
#pragma once
#include <string>

struct __wsdd__ProbeMatches;

// Probes the camera at `ip` and waits (the exchange time-out) for its answer.
// 0 with the device service address, or -1 after the log line that says
// why. Answers from any other address are ignored.
int onvif_probe_camera(const char* ip, std::string* device_xaddr);

// The device service address of the first match in `matches` that names
// `responder` itself; "" when none does.
std::string trusted_device_xaddr(const __wsdd__ProbeMatches& matches,
                                 const std::string& responder);

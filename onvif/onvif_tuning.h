// Where the ONVIF client looks for cameras and how long it waits for them.
// The program keeps the standard values; tests move discovery to a port of
// their own on the loopback interface and shorten the waits. Change it only
// while no ONVIF call is running.
#pragma once
#include <string>

struct OnvifTuning {
  int discovery_port = 3702;                     // WS-Discovery's port
  std::string multicast_group = "239.255.255.250";
  std::string multicast_interface;               // IPv4 text; empty = the system's route
  int multicast_ttl = 1;                         // cameras are on the local network
  int exchange_timeout_ms = 10000;               // each SOAP exchange of a query
  int device_timeout_ms = 3000;                  // each exchange of a found device
  int search_quiet_ms = 3000;                    // the search ends after this long without an answer
  int search_limit_ms = 15000;                   // and never runs longer than this
  int reconnect_wait_ms = 1000;                  // between attempts to reopen a broken stream
  int stream_io_timeout_ms = 5000;               // a stream silent this long is broken
};

OnvifTuning& onvif_tuning();

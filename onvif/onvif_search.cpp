#include "onvif/onvif_search.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_context.h"
#include "onvif/onvif_profile_uri.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_tuning.h"
#include "onvif/onvif_uri.h"
#include "onvif/onvif_utc_time.h"
#include "onvif/ws_discovery.h"

namespace {

using Clock = std::chrono::steady_clock;

// A network full of answers must not make the search endless or huge.
constexpr size_t kMaxDevices = 64;

struct SearchCollector {
  unsigned char* entries = nullptr;
  int capacity = 0;
  int count = 0;
};

int collect_search_result(void* user, int, const void* result, int size, int) {
  auto* collector = static_cast<SearchCollector*>(user);
  if (collector->count >= collector->capacity || size != int(sizeof(OnvifSearchResult))) return 0;
  const auto* found = static_cast<const OnvifSearchResult*>(result);
  unsigned char* entry = collector->entries + size_t(collector->count) * kSearchEntrySize;
  const size_t ip_length = strnlen(found->ip, sizeof found->ip - 1);
  std::memcpy(entry + kSearchEntryIpOffset, found->ip, ip_length);
  entry[kSearchEntryIpOffset + ip_length] = 0;
  const int32_t port = found->rtsp_port;
  std::memcpy(entry + kSearchEntryPortOffset, &port, sizeof port);
  collector->count++;
  return 0;
}

int milliseconds_until(Clock::time_point deadline) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

void copy_text(char* field, size_t room, const std::string& text) {
  const size_t length = std::min(text.size(), room - 1);
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

// Points gSOAP at the configured multicast interface and hop limit; the
// in_addr lives in the context, as long as gSOAP may read it.
void set_multicast_options(soap* context) {
  const OnvifTuning& tuning = onvif_tuning();
  context->ipv4_multicast_ttl = static_cast<unsigned char>(tuning.multicast_ttl);
  if (tuning.multicast_interface.empty()) return;
  auto* address = static_cast<in_addr*>(soap_malloc(context, sizeof(in_addr)));
  if (address && inet_pton(AF_INET, tuning.multicast_interface.c_str(), address) == 1) {
    context->ipv4_multicast_if = reinterpret_cast<char*>(address);
  }
}

class DeviceList {
 public:
  ~DeviceList() { join_all(); }

  bool known(const std::string& ip, const std::string& xaddr) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& device) {
      return ip == device->ip && xaddr == device->xaddrs;
    });
  }

  void start(OnvifSearch* search, const std::string& ip, const std::string& xaddr) {
    if (devices_.size() >= kMaxDevices || known(ip, xaddr)) return;
    auto device = std::make_unique<OnvifDevice>();
    copy_text(device->xaddrs, sizeof device->xaddrs, xaddr);
    copy_text(device->ip, sizeof device->ip, ip);
    device->timeout_ms = onvif_tuning().device_timeout_ms;
    device->lock = &search->lock;
    device->user_data = search->user;
    device->callback = search->callback;
    device->thread = std::thread(onvif_device_thread, device.get());
    devices_.push_front(std::move(device));
  }

  void stop_all() {
    for (auto& device : devices_) device->stop.store(1);
  }

  void join_all() {
    for (auto& device : devices_) {
      if (device->thread.joinable()) device->thread.join();
    }
  }

 private:
  std::deque<std::unique_ptr<OnvifDevice>> devices_;  // newest first
};

// Receives answers until none comes for the quiet time (or the overall
// limit passes), starting a device thread for each trusted match.
int receive_answers(OnvifSearch* search, soap* context, DeviceList* devices, bool* stopped) {
  const OnvifTuning& tuning = onvif_tuning();
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(tuning.search_limit_ms);
  while (true) {
    if (search->stop.load() == 1) {
      *stopped = true;
      return SOAP_OK;
    }
    const int wait_ms = std::min(tuning.search_quiet_ms, milliseconds_until(limit));
    if (wait_ms <= 0) return SOAP_OK;
    onvif_set_receive_timeout_ms(context, wait_ms);
    __wsdd__ProbeMatches matches;
    const int result = recv_probe_matches(context, &matches);
    if (result != SOAP_OK) {
      if (soap_valid_socket(context->socket)) continue;  // a datagram that was no answer
      return result == SOAP_EOF ? SOAP_OK : result;      // quiet: every camera has answered
    }
    if (context->error) return context->error;
    const std::string responder = onvif_peer_address(context);
    const wsdd__ProbeMatchesType* list = matches.wsdd__ProbeMatches;
    for (int i = 0; list && i < list->__sizeProbeMatch; ++i) {
      const std::string xaddr = select_xaddr(list->ProbeMatch[i].XAddrs, responder);
      if (!xaddr.empty()) devices->start(search, responder, xaddr);
    }
  }
}

}  // namespace

int onvif_search_devices(int capacity, void* entries) {
  SearchCollector collector;
  collector.entries = static_cast<unsigned char*>(entries);
  collector.capacity = entries ? std::max(capacity, 0) : 0;
  OnvifSearch search;
  search.user = &collector;
  search.callback = collect_search_result;
  onvif_discovery_run(&search);
  return collector.count;
}

int onvif_discovery_run(OnvifSearch* search) {
  const OnvifTuning& tuning = onvif_tuning();
  DeviceList devices;
  bool stopped = false;
  int result = SOAP_OK;
  {
    SoapContext context = onvif_new_context(tuning.search_quiet_ms, true);
    if (!context) return SOAP_EOM;
    wsdd__ProbeType probe;
    onvif_make_probe(context.get(), &probe);
    set_multicast_options(context.get());
    const std::string endpoint =
        "soap.udp://" + tuning.multicast_group + ":" + std::to_string(tuning.discovery_port);
    result = send_discovery_probe(context.get(), endpoint.c_str(), nullptr, &probe);
    if (result == SOAP_OK) result = receive_answers(search, context.get(), &devices, &stopped);
    close_probe_socket(context.get());
  }
  if (stopped) devices.stop_all();
  devices.join_all();
  return result;
}

void onvif_device_thread(OnvifDevice* device) {
  SoapContext context = onvif_new_context(device->timeout_ms);
  if (!context) return;
  const OnvifUtcTime time = onvif_utc_now();
  std::string media_xaddr;
  if (onvif_service_address(context.get(), device->xaddrs, tt__CapabilityCategory__Media,
                            &media_xaddr) != SOAP_OK ||
      media_xaddr.empty()) {
    return;
  }
  soap_header(context.get());
  char* uri = nullptr;
  if (onvif_get_profile_uri_quiet(context.get(), media_xaddr.c_str(), &time, device->user,
                                  device->password, &uri, &device->stop) != 0) {
    return;
  }
  device->found = 1;
  {
    std::lock_guard<std::mutex> guard(*device->lock);
    OnvifSearchResult result{};
    copy_text(result.ip, sizeof result.ip, device->ip);
    result.rtsp_port = static_cast<uint16_t>(rtsp_port_for(uri, device->ip));
    result.one = 1;
    if (device->callback) device->callback(device->user_data, 0, &result, sizeof result, 0);
  }
  std::free(uri);
}

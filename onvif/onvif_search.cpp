/*
 * Finds ONVIF cameras by WS-Discovery and reports each one that yields a main stream.
 * probe_interfaces picks the outgoing IPv4 interfaces, and send_probes sends the probe through the
 * one ProbeSocket that the gSOAP context uses. receive_answers then reads matches until the quiet
 * time or the overall limit passes, and starts one onvif_device_thread per new responder and
 * address pair through DeviceList. Each thread reports through the search's callback under the
 * search's mutex, and onvif_search_devices_as packs those reports into the caller's fixed-size
 * entries.
 */
#include "onvif/onvif_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "onvif/onvif_capabilities.h"
#include "onvif/onvif_context.h"
#include "onvif/onvif_profile_uri.h"
#include "onvif/onvif_session.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_tuning.h"
#include "onvif/onvif_uri.h"
#include "onvif/onvif_utc_time.h"
#include "onvif/ws_discovery.h"

namespace {

using Clock = std::chrono::steady_clock;

// A network full of answers must not make the search endless or huge.
constexpr size_t kMaxDevices = 64;

// The caller's entry array; count never passes capacity, so results beyond it are dropped.
struct SearchCollector {
  unsigned char* entries = nullptr;
  int capacity = 0;
  int count = 0;
};

// Runs on device threads, serialised by the search's mutex, so count needs no lock of its own.
// Trace: the third result starts at 2*232 = 464, its IP at 592 and its port at 624.
int collect_search_result(void* user, int, const void* result, int size, int) {
  auto* collector = static_cast<SearchCollector*>(user);
  if (collector->count >= collector->capacity || size != int(sizeof(OnvifSearchResult))) return 0;
  const auto* found = static_cast<const OnvifSearchResult*>(result);
  unsigned char* entry = collector->entries + size_t(collector->count) * kSearchEntrySize;
  // At most 19 characters plus the terminator, so the IP text ends before offset 148 and never
  // reaches the port at 160.
  const size_t ip_length = strnlen(found->ip, sizeof found->ip - 1);
  std::memcpy(entry + kSearchEntryIpOffset, found->ip, ip_length);
  entry[kSearchEntryIpOffset + ip_length] = 0;
  // The port is widened to the entry's 32 bits; memcpy writes it to an offset the caller's buffer
  // may not align.
  const int32_t port = found->rtsp_port;
  std::memcpy(entry + kSearchEntryPortOffset, &port, sizeof port);
  collector->count++;
  return 0;
}

// Negative once the deadline has passed, which receive_answers takes as the end.
int milliseconds_until(Clock::time_point deadline) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

void copy_text(char* field, size_t room, const std::string& text) {
  // room must be at least 1; longer text is cut, so 600 characters in a 512-byte field keep 511
  // plus the terminator.
  const size_t length = std::min(text.size(), room - 1);
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

// The IPv4 addresses of the interfaces a probe goes out of: the configured
// one, else every interface that is up and does multicast. Empty: the
// system's route alone.
std::vector<in_addr> probe_interfaces() {
  std::vector<in_addr> interfaces;
  const std::string& configured = onvif_tuning().multicast_interface;
  in_addr address{};
  if (!configured.empty()) {
    // A configured address that does not parse leaves the list empty, so the probe goes by route
    // alone rather than out of every interface.
    if (inet_pton(AF_INET, configured.c_str(), &address) == 1) interfaces.push_back(address);
    return interfaces;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface with several IPv4 addresses is listed once per address.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_MULTICAST)) continue;
    interfaces.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
  }
  freeifaddrs(list);
  return interfaces;
}

// The socket the probes go out of and the answers come back to. gSOAP
// sends on its "master" socket instead of opening a new one per message, so
// that the answers to every probe reach us.
class ProbeSocket {
 public:
  // Binding to port 0 on any address lets the system pick the port that answers come back to. On
  // failure fd_ stays -1 and ok() is false, and the context gets SOAP_INVALID_SOCKET.
  explicit ProbeSocket(soap* context) : context_(context) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(fd_);
      fd_ = -1;
    }
    const int ttl = onvif_tuning().multicast_ttl;
    if (fd_ >= 0) setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    context_->socket = context_->master = fd_ >= 0 ? fd_ : SOAP_INVALID_SOCKET;
  }
  ~ProbeSocket() {
    // Reset before close so that the context is never left holding a closed descriptor.
    context_->socket = context_->master = SOAP_INVALID_SOCKET;
    if (fd_ >= 0) close(fd_);
  }
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  void use_interface(const in_addr* address) {
    in_addr any{};
    // A null address sends through INADDR_ANY, so the system's route picks the interface.
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, address ? address : &any, sizeof(in_addr));
    // A failed receive closes the context's socket; sending puts it back.
    context_->socket = fd_;
  }

 private:
  soap* context_;
  int fd_ = -1;
};

// Sends the probe out of each interface, the whole round twice.
int send_probes(soap* context, ProbeSocket* socket, const std::vector<in_addr>& interfaces) {
  const OnvifTuning& tuning = onvif_tuning();
  const std::string endpoint =
      "soap.udp://" + tuning.multicast_group + ":" + std::to_string(tuning.discovery_port);
  wsdd__ProbeType probe;
  onvif_make_probe(context, &probe, kNetworkVideoTransmitter);
  int sent = 0;
  int result = SOAP_OK;
  for (int round = 0; round < 2; ++round) {
    // At least one pass even with no interfaces, through the default route.
    for (size_t i = 0; i < std::max<size_t>(interfaces.size(), 1); ++i) {
      socket->use_interface(interfaces.empty() ? nullptr : &interfaces[i]);
      result = send_discovery_probe(context, endpoint.c_str(), nullptr, &probe);
      if (result == SOAP_OK) {
        sent++;
      } else {
        std::printf("search: probe not sent: %d, %s (interface %zu)\n", result,
                    onvif_fault_text(context), i);
      }
    }
  }
  // One probe out is enough: with two interfaces, four sends and one success, the result is
  // SOAP_OK. With none, the result is the last failure.
  return sent > 0 ? SOAP_OK : result;
}

class DeviceList {
 public:
  ~DeviceList() { join_all(); }

  // Duplicates are judged by the address pair, so a camera answering both probe rounds starts one
  // thread. A new XAddr from the same IP starts another.
  bool known(const std::string& ip, const std::string& xaddr) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& device) {
      return ip == device->ip && xaddr == device->xaddrs;
    });
  }

  void start(OnvifSearch* search, const std::string& ip, const std::string& xaddr) {
    // With 64 cameras already started, later answers are ignored.
    if (devices_.size() >= kMaxDevices || known(ip, xaddr)) return;
    auto device = std::make_unique<OnvifDevice>();
    copy_text(device->xaddrs, sizeof device->xaddrs, xaddr);
    copy_text(device->ip, sizeof device->ip, ip);
    copy_text(device->user, sizeof device->user, search->camera_user);
    copy_text(device->password, sizeof device->password, search->camera_password);
    device->timeout_ms = onvif_tuning().device_timeout_ms;
    // The mutex, user data and callback are shared with the search. The device object stays in
    // devices_ until join_all has run, so it outlives its thread.
    device->lock = &search->lock;
    device->user_data = search->user;
    device->callback = search->callback;
    device->thread = std::thread(onvif_device_thread, device.get());
    devices_.push_front(std::move(device));
  }

  void stop_all() {
    // Each flag is the one onvif_get_profile_uri polls, letting a camera's query end early.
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
  // The limit is fixed once, and every wait is cut to what remains of it.
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(tuning.search_limit_ms);
  while (true) {
    if (search->stop.load() == 1) {
      *stopped = true;
      return SOAP_OK;
    }
    // Quiet time 500 ms with 300 ms left gives a 300 ms wait. Once the limit has passed, the
    // search ends.
    const int wait_ms = std::min(tuning.search_quiet_ms, milliseconds_until(limit));
    if (wait_ms <= 0) return SOAP_OK;
    onvif_set_receive_timeout_ms(context, wait_ms);
    __wsdd__ProbeMatches matches;
    const int result = recv_probe_matches(context, &matches);
    if (result != SOAP_OK) {
      if (soap_valid_socket(context->socket)) continue;  // a datagram that was no answer
      // SOAP_EOF counts as the quiet end, not as a failure.
      return result == SOAP_EOF ? SOAP_OK : result;      // quiet: every camera has answered
    }
    if (context->error) return context->error;
    const std::string responder = onvif_peer_address(context);
    const wsdd__ProbeMatchesType* list = matches.wsdd__ProbeMatches;
    for (int i = 0; list && i < list->__sizeProbeMatch; ++i) {
      // An empty choice means the answer held no usable address for this responder.
      const std::string xaddr = select_xaddr(list->ProbeMatch[i].XAddrs, responder);
      if (!xaddr.empty()) devices->start(search, responder, xaddr);
    }
    // Frees each answer's memory so that a long search does not grow with every message.
    release_received_messages(context);
  }
}

}  // namespace

int onvif_search_devices(int capacity, void* entries) {
  return onvif_search_devices_as(capacity, entries, nullptr, nullptr);
}

int onvif_search_devices_as(int capacity, void* entries, const char* user, const char* password) {
  SearchCollector collector;
  collector.entries = static_cast<unsigned char*>(entries);
  // Null entries or a negative capacity give 0 room. The search still runs, but nothing is stored.
  collector.capacity = entries ? std::max(capacity, 0) : 0;
  OnvifSearch search;
  search.user = &collector;
  search.callback = collect_search_result;
  search.camera_user = user ? user : "";
  search.camera_password = password ? password : "";
  // The run's result is not passed on; only the number of stored entries is returned.
  onvif_discovery_run(&search);
  return collector.count;
}

int onvif_discovery_run(OnvifSearch* search) {
  const OnvifTuning& tuning = onvif_tuning();
  const std::vector<in_addr> interfaces = probe_interfaces();
  DeviceList devices;
  bool stopped = false;
  int result = SOAP_OK;
  {
    SoapContext context = onvif_new_context(tuning.search_quiet_ms, true);
    if (!context) {
      std::printf("search: sopa new error\r\n");
      return SOAP_EOM;
    }
    ProbeSocket socket(context.get());
    if (!socket.ok()) {
      std::printf("search: no UDP socket: %s\n", std::strerror(errno));
      return SOAP_UDP_ERROR;
    }
    result = send_probes(context.get(), &socket, interfaces);
    if (result == SOAP_OK) {
      result = receive_answers(search, context.get(), &devices, &stopped);
      if (result != SOAP_OK) {
        std::printf("search: receiving answers failed: %d, %s\n", result,
                    onvif_fault_text(context.get()));
      }
    }
  }
  // Only an early stop asks the threads to quit; otherwise each camera's thread finishes its
  // queries.
  if (stopped) devices.stop_all();
  devices.join_all();
  return result;
}

void onvif_device_thread(OnvifDevice* device) {
  // Quiet: the search logs failures only, named by the responder's IP.
  OnvifSession session(device->ip, device->user, device->password, device->timeout_ms, true);
  if (!session.ok()) return;
  // Without credentials this call does nothing, and tokens are not stamped with the camera's
  // clock.
  session.learn_camera_clock(device->xaddrs);
  OnvifServiceAddresses services;
  if (onvif_service_addresses(session, device->xaddrs, tt__CapabilityCategory__Media, &services) !=
      SOAP_OK) {
    session.log_call_failure("search: soap_call___tds__GetCapabilities");
    return;
  }
  if (services.media.empty()) {
    session.log_failure("search: no media service");
    return;
  }
  char* uri = nullptr;
  // Passing the device's stop flag lets a stopped search cut this query short.
  if (onvif_get_profile_uri(session, services.media.c_str(), OnvifStreamChoice::kMain, &uri,
                            &device->stop) != 0) {
    return;
  }
  device->found = 1;
  {
    std::lock_guard<std::mutex> guard(*device->lock);
    OnvifSearchResult result{};
    copy_text(result.ip, sizeof result.ip, device->ip);
    // Cast to the record's 16-bit field.
    result.rtsp_port = static_cast<uint16_t>(rtsp_port_for(uri, device->ip));
    result.one = 1;
    if (device->callback) device->callback(device->user_data, 0, &result, sizeof result, 0);
  }
  // The URI is freed only after the report, which reads it through rtsp_port_for.
  std::free(uri);
}

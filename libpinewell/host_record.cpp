/*
 * Keeps one host's IPv4 address, either parsed once from a dotted literal in the constructor or
 * looked up by name through a swappable resolver. A named record starts kUnresolved. Its first
 * address() call resolves it in the caller's thread and, on success, moves it to kResolved. After
 * that, each call returns the stored address and starts a refresh thread unless one is running.
 * settle_unresolved moves a record whose first lookup failed to kResolved, so later calls look it
 * up in the background. Records must be owned by a shared_ptr, as make provides, because the
 * refresh thread keeps one.
 */
#include "libpinewell/host_record.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "libpinewell/library_thread.h"

namespace pinewell {
namespace {

std::atomic<HostResolver> resolver{system_resolve};

}  // namespace

bool system_resolve(const std::string& name, uint32_t* ip) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // The SOCK_DGRAM hint keeps one result per address; only the first result's address is taken,
  // already in network order.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  *ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

void set_host_resolver(HostResolver replacement) {
  resolver.store(replacement ? replacement : system_resolve);
}

bool HostRecord::parse_literal(const std::string& name, uint32_t* ip) {
  uint8_t parts[4] = {};
  int part = 0;
  int value = -1;  // -1: no digit yet in this part
  for (char c : name) {
    if (c == '.') {
      if (value < 0 || part == 3) return false;
      parts[part++] = uint8_t(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  if (part != 3 || value < 0) return false;
  parts[3] = uint8_t(value);
  uint32_t address = 0;
  for (int i = 0; i < 4; ++i) reinterpret_cast<uint8_t*>(&address)[i] = parts[i];
  *ip = address;
  return true;
}

std::shared_ptr<HostRecord> HostRecord::make(const std::string& name) {
  if (name.empty() || name.size() > kHostNameMaxChars) return nullptr;
  return std::make_shared<HostRecord>(name);
}

HostRecord::HostRecord(const std::string& name) : name_(name) {
  uint32_t ip = 0;
  if (parse_literal(name_, &ip)) {
    address_.store(ip);
    state_.store(kLiteral);
  }
}

bool HostRecord::resolve_now() {
  uint32_t ip = 0;
  if (!resolver.load()(name_, &ip)) return false;
  address_.store(ip);
  return true;
}

uint32_t HostRecord::address() {
  switch (state()) {
    case kLiteral:
      return address_.load();
    case kUnresolved: {
      std::lock_guard<std::mutex> guard(resolve_lock_);
      // The state is checked again under the lock so that concurrent first callers resolve once; a
      // failed lookup leaves kUnresolved and returns 0.
      if (state() == kUnresolved && resolve_now()) state_.store(kResolved);
      return address_.load();
    }
    case kResolved:
      start_background_lookup();
      return address_.load();
  }
  return 0;
}

void HostRecord::settle_unresolved() {
  int expected = kUnresolved;
  state_.compare_exchange_strong(expected, kResolved);
}

int HostRecord::background_lookups() const {
  std::lock_guard<std::mutex> guard(count_lock_);
  return lookups_running_;
}

// One lookup at a time: a slow or hanging resolver must not pile up a
// thread for every query.
void HostRecord::start_background_lookup() {
  {
    std::lock_guard<std::mutex> guard(count_lock_);
    if (lookups_running_ != 0) return;
    ++lookups_running_;
  }
  // The thread holds its own reference, so the record outlives it even if every other owner lets
  // go.
  std::shared_ptr<HostRecord> self = shared_from_this();
  bool started = start_detached_thread([self] {
    {
      std::lock_guard<std::mutex> guard(self->resolve_lock_);
      self->resolve_now();
    }
    std::lock_guard<std::mutex> guard(self->count_lock_);
    --self->lookups_running_;
  });
  // The count is undone so that a later query can try again.
  if (!started) {
    std::lock_guard<std::mutex> guard(count_lock_);
    --lookups_running_;
  }
}

}  // namespace pinewell

// HostRecord: the rendezvous server's address, from a dotted literal or a
// host name. A name is resolved when first asked for; later queries return
// the address known and refresh it in the background, one lookup at a time,
// so that a server that moves is followed without ever blocking the asker
// on the resolver again.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pinewell {

constexpr size_t kHostNameMaxChars = 120;

class HostRecord : public std::enable_shared_from_this<HostRecord> {
 public:
  enum State { kUnresolved = 0, kLiteral = 1, kResolved = 2 };

  // Null for an empty name or one longer than kHostNameMaxChars: such a
  // record would have no address.
  static std::shared_ptr<HostRecord> make(const std::string& name);
  explicit HostRecord(const std::string& name);

  // The address (network order, 0 when unknown). Unresolved: resolves now.
  // Resolved: the address known, and a background lookup starts unless
  // one is already running.
  uint32_t address();
  // The address known, without resolving anything.
  uint32_t known_address() const { return address_.load(); }
  // After a first query that found nothing: treat the name as resolved to
  // 0, so that every later query looks it up again in the background.
  void settle_unresolved();

  State state() const { return State(state_.load()); }
  const std::string& name() const { return name_; }
  int background_lookups() const;

  // Whether `name` is a dotted IPv4 literal: digits and dots only, exactly
  // three dots, every number at most 255. Its address goes to `ip`.
  static bool parse_literal(const std::string& name, uint32_t* ip);

 private:
  bool resolve_now();
  void start_background_lookup();

  const std::string name_;
  std::atomic<int> state_{kUnresolved};
  std::atomic<uint32_t> address_{0};
  std::mutex resolve_lock_;  // one lookup of this name at a time
  mutable std::mutex count_lock_;
  int lookups_running_ = 0;  // guarded by count_lock_
};

// How names are looked up: the first IPv4 address (network order), or false.
using HostResolver = bool (*)(const std::string& name, uint32_t* ip);
bool system_resolve(const std::string& name, uint32_t* ip);
// Test seam: another resolver (null restores the system's).
void set_host_resolver(HostResolver resolver);

}  // namespace pinewell

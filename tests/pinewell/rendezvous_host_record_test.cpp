/*
 * Tests HostRecord: which names count as dotted IPv4 literals used without a lookup, the 1 to 120
 * character limit on names, and resolution through a replaceable resolver, done once when first
 * asked and then refreshed in the background one lookup at a time while queries return the last
 * known address.
 */
#include "libpinewell/host_record.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pinewell;

namespace {

// Network-order address of a dotted string, for comparing with what HostRecord stores; 0 if
// inet_pton rejects it.
uint32_t ip(const char* text) {
  uint32_t v = 0;
  inet_pton(AF_INET, text, &v);
  return v;
}

TEST(RendezvousHostRecordTest, DottedLiterals) {
  struct Case {
    const char* name;
    bool literal;
  };
  // A literal is exactly four decimal parts of 0 to 255 with nothing around them; leading zeros
  // stay decimal.
  const Case cases[] = {
      {"1.2.3.4", true},       {"255.255.255.255", true}, {"0.0.0.0", true},
      {"010.1.1.1", true},  // decimal, never octal
      {"1.2.3", false},        {"256.1.1.1", false},      {"1.2.3.4.5", false},
      {"1..3.4", false},       {"1.2.3.", false},         {".1.2.3", false},
      {"1.2.3.4 ", false},     {"a.b.c.d", false},        {"99999999999.1.1.1", false},
  };
  for (const Case& c : cases) {
    uint32_t address = 0;
    EXPECT_EQ(HostRecord::parse_literal(c.name, &address), c.literal) << c.name;
  }
  uint32_t address = 0;
  ASSERT_TRUE(HostRecord::parse_literal("010.1.2.3", &address));
  EXPECT_EQ(address, ip("10.1.2.3"));

  auto record = HostRecord::make("192.0.2.7");
  EXPECT_EQ(record->state(), HostRecord::kLiteral);
  EXPECT_EQ(record->address(), ip("192.0.2.7"));
  EXPECT_EQ(record->background_lookups(), 0);
}

TEST(RendezvousHostRecordTest, NamesUpTo120Characters) {
  EXPECT_EQ(HostRecord::make(""), nullptr);
  EXPECT_NE(HostRecord::make(std::string(120, 'h')), nullptr);
  EXPECT_EQ(HostRecord::make(std::string(121, 'h')), nullptr);
}

// A resolver the test holds: lookups block until released.
std::atomic<int> lookups{0};
std::atomic<bool> released{false};
std::atomic<bool> resolves{true};
// Counts each lookup, spins until the test sets released, then fails or returns one fixed address
// as resolves says; atomics because lookups run on other threads.
bool held_resolver(const std::string&, uint32_t* out) {
  ++lookups;
  while (!released.load()) std::this_thread::yield();
  if (!resolves.load()) return false;
  *out = ip("198.51.100.9");
  return true;
}

TEST(RendezvousHostRecordTest, ResolvedOnceThenRefreshedInTheBackgroundOneLookupAtATime) {
  set_host_resolver(held_resolver);
  released = true;
  resolves = false;
  auto record = HostRecord::make("rendezvous.example");
  EXPECT_EQ(record->address(), 0u);  // resolved now, found nothing
  EXPECT_EQ(record->state(), HostRecord::kUnresolved);
  EXPECT_EQ(lookups.load(), 1);
  record->settle_unresolved();
  EXPECT_EQ(record->state(), HostRecord::kResolved);

  // Every query now answers at once with what is known and refreshes it in
  // the background, but never runs two lookups side by side.
  released = false;
  resolves = true;
  // Each of the 50 calls returns 0 at once while the held lookup is still blocked.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(record->address(), 0u);
  while (lookups.load() < 2) std::this_thread::yield();
  EXPECT_EQ(record->background_lookups(), 1);
  released = true;
  while (record->background_lookups() != 0) std::this_thread::yield();
  EXPECT_EQ(lookups.load(), 2);
  EXPECT_EQ(record->known_address(), ip("198.51.100.9"));
  EXPECT_EQ(record->address(), ip("198.51.100.9"));
  while (record->background_lookups() != 0) std::this_thread::yield();
  // The address() call above may have started another refresh, so the loop waits it out before the
  // resolver is removed.
  set_host_resolver(nullptr);
}

}  // namespace

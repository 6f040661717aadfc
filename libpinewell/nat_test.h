// The NAT type test: the device sends "FROZEN" probes to the NAT test peer
// named in the registration answer and learns from the peer's answer how
// its NAT lets datagrams in (full cone, port-restricted cone). The peer may
// answer from another address than the one probed; that is how a full cone
// shows itself, so answers are taken from any sender.
#pragma once
#include <cstdint>

namespace pinewell {

constexpr int kNatTestFullCone = 1;
constexpr int kNatTestPortRestricted = 2;
constexpr int kNatTypeFullCone = 1;
constexpr int kNatTypePortRestricted = 2;
constexpr int kNatTypeUnknown = 3;

// What an answer says.
enum class NatAnswer {
  kNotAnAnswer,    // does not begin with "FROZEN", or an unknown type
  kLoopback,       // type 0: the peer saw the device's own probe come back
  kFullCone,       // type 1
  kPortRestricted, // type 2
};

// Writes the 8-byte payload of a probe for test 1 or 2; returns its length.
int nat_test_probe(uint8_t* payload, int test);
// Reads the 16-byte payload of an answer.
NatAnswer nat_test_answer(const uint8_t* payload, int length);

}  // namespace pinewell

/*
 * Builds and reads NAT test payloads: a probe is the magic, the test number and a zero byte, and
 * an answer with the same magic is classified by its byte 6.
 */
#include "libpinewell/nat_test.h"

#include <cstring>

namespace pinewell {
namespace {
constexpr char kMagic[] = "FROZEN";
constexpr int kMagicLength = 6;
constexpr int kProbeLength = 8;
}  // namespace

int nat_test_probe(uint8_t* payload, int test) {
  std::memcpy(payload, kMagic, kMagicLength);
  payload[6] = uint8_t(test);
  payload[7] = 0;
  return kProbeLength;
}

NatAnswer nat_test_answer(const uint8_t* payload, int length) {
  // The length must exceed 6 so that payload[6], read below, lies inside the answer.
  if (length <= kMagicLength || std::memcmp(payload, kMagic, kMagicLength) != 0)
    return NatAnswer::kNotAnAnswer;
  switch (payload[6]) {
    case 0:
      return NatAnswer::kLoopback;
    case 1:
      return NatAnswer::kFullCone;
    case 2:
      return NatAnswer::kPortRestricted;
    default:
      return NatAnswer::kNotAnAnswer;
  }
}

}  // namespace pinewell

/*
 * Checks the datagram helpers against a table of fixed payload lengths: rdv_check returns a
 * datagram's code when its 8-byte header and payload agree, or a fault code naming the failed
 * check, and rdv_fill writes a header whose length field, in bytes 2 and 3, holds a code's fixed
 * length in place of the one asked for.
 */
#include "libpinewell/rendezvous_datagram.h"

#include <gtest/gtest.h>

#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

// Each pair is a code and its payload length; the first test checks over all 256 codes that no
// code outside the table has one.
const int kFixedLengths[][2] = {
    {1, 225},  {2, 1},    {3, 129},  {4, 1},     {5, 32},   {7, 21},   {8, 257},  {9, 97},
    {10, 1},   {67, 33},  {68, 33},  {69, 103},  {70, 19},  {71, 812}, {72, 2},   {73, 46},
    {78, 36},  {79, 54},  {80, 45},  {81, 128},  {82, 20},  {83, 8},   {84, 4},   {85, 4},
    {86, 8},   {87, 1},   {88, 40},  {89, 8},    {97, 129}, {99, 128}, {100, 1},  {101, 200},
    {102, 33}, {103, 32}, {104, 52}, {105, 192}, {106, 1},  {109, 32}, {110, 32}, {114, 8},
    {115, 16}, {116, 140}, {117, 2}};

int check(const Bytes& d) { return rdv_check(d.data(), long(d.size())); }

TEST(RendezvousDatagramTest, EveryFixedLengthIsHeldExactly) {
  int fixed_codes = 0;
  for (const auto& [code, length] : kFixedLengths) {
    EXPECT_EQ(rdv_fixed_length(code), length);
    EXPECT_EQ(check(rdv_bytes(code, Bytes(size_t(length)))), code) << code;
    // A one-byte payload cut to none leaves an 8-byte datagram, reported as too short rather than
    // wrong length.
    if (length > 1) {
      EXPECT_EQ(check(rdv_bytes(code, Bytes(size_t(length - 1)))), kRdvWrongLength) << code;
    }
    EXPECT_EQ(check(rdv_bytes(code, Bytes(size_t(length + 1)))), kRdvWrongLength) << code;
    ++fixed_codes;
  }
  for (int code = 0; code < 256; ++code) fixed_codes -= rdv_fixed_length(code) >= 0;
  EXPECT_EQ(fixed_codes, 0) << "no other code has a fixed length";
}

TEST(RendezvousDatagramTest, CheckTellsTheFault) {
  struct Case {
    Bytes datagram;
    int expected;
  };
  Bytes header_only = rdv_bytes(65, {});
  // The third argument of rdv_bytes overrides the header's length, so 11 or 9 against 10 payload
  // bytes makes the two disagree.
  const Case cases[] = {
      {header_only, kRdvTooShort},                           // 8 bytes
      {rdv_bytes(65, {1}), 65},                              // 9: direct data of one byte
      {rdv_bytes(65, Bytes(1400)), 65},                      // variable
      {rdv_bytes(65, Bytes(10), 11), kRdvLengthMismatch},    // cut
      {rdv_bytes(65, Bytes(10), 9), kRdvLengthMismatch},     // trailing bytes
      {rdv_bytes(66, Bytes(7)), kRdvWrongLength},            // relayed data without a datagram
      {rdv_bytes(66, Bytes(8)), 66},
      {rdv_bytes(200, Bytes(3)), 200},                       // unknown: checked, not refused
      {rdv_bytes(70, Bytes(19), 0xFFFF), kRdvLengthMismatch},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.datagram), c.expected);
}

TEST(RendezvousDatagramTest, FillWritesTheFixedLengthAndZeroReserved) {
  uint8_t d[kRdvBufferSize];
  std::fill(std::begin(d), std::end(d), 0xEE);
  EXPECT_EQ(rdv_fill(d, RdvCode::kRegister, 5), 111);  // fixed 103 wins
  EXPECT_EQ(Bytes(d, d + 8), (Bytes{0, 0, 103, 0, 69, 0, 0, 0}));
  // Bytes 2 and 3 hold the length low byte first: 300 is 0x012C, written 0x2C then 1.
  EXPECT_EQ(rdv_fill(d, RdvCode::kRelayedData, 300), 308);
  EXPECT_EQ(Bytes(d, d + 8), (Bytes{0, 0, 0x2C, 1, 66, 0, 0, 0}));
}

}  // namespace

/*
 * Frames and checks rendezvous datagrams. A table built at compile time gives each code its fixed
 * payload length, or -1 when the length varies. rdv_fill writes the 8-byte header using that
 * table. rdv_check uses the same table to reject received datagrams whose stated length disagrees
 * with the code.
 */
#include "libpinewell/rendezvous_datagram.h"

#include <array>
#include <cstddef>

#include "libpinewell/byte_order.h"

namespace pinewell {
namespace {

// Codes missing from the pairs stay at -1, which marks their payload length as variable.
constexpr std::array<int16_t, 256> fixed_lengths = [] {
  std::array<int16_t, 256> table{};
  table.fill(-1);
  constexpr int16_t pairs[][2] = {
      {1, 225},  {2, 1},    {3, 129},  {4, 1},    {5, 32},   {7, 21},   {8, 257},
      {9, 97},   {10, 1},   {67, 33},  {68, 33},  {69, 103}, {70, 19},  {71, 812},
      {72, 2},   {73, 46},  {78, 36},  {79, 54},  {80, 45},  {81, 128}, {82, 20},
      {83, 8},   {84, 4},   {85, 4},   {86, 8},   {87, 1},   {88, 40},  {89, 8},
      {97, 129}, {99, 128}, {100, 1},  {101, 200}, {102, 33}, {103, 32}, {104, 52},
      {105, 192}, {106, 1}, {109, 32}, {110, 32}, {114, 8},  {115, 16}, {116, 140},
      {117, 2}};
  for (const auto& pair : pairs) table[size_t(pair[0])] = pair[1];
  return table;
}();

}  // namespace

// Codes outside 0..255 also give -1, so they count as variable length instead of indexing past the
// table.
int rdv_fixed_length(int code) {
  return code >= 0 && code < 256 ? fixed_lengths[size_t(code)] : -1;
}

int rdv_code(const uint8_t* datagram) { return datagram[4]; }

int rdv_payload_length(const uint8_t* datagram) { return get_u16le(datagram + 2); }

// For a fixed-length code the given payload_length is ignored. For example, kRegister (69) given
// 10 still gets 103 in its header, and the function returns 111.
int rdv_fill(uint8_t* datagram, RdvCode code, int payload_length) {
  int fixed = rdv_fixed_length(int(code));
  int length = fixed >= 0 ? fixed : payload_length;
  put_u16le(datagram, 0);
  put_u16le(datagram + 2, uint16_t(length));
  datagram[4] = uint8_t(code);
  datagram[5] = datagram[6] = datagram[7] = 0;
  return length + kRdvHeaderSize;
}

// The checks run in order, so the first failure decides the result. A datagram with an empty
// payload is under the 9-byte minimum and fails as too short.
int rdv_check(const uint8_t* datagram, long bytes) {
  if (bytes < kRdvHeaderSize + 1) return kRdvTooShort;
  int length = rdv_payload_length(datagram);
  if (bytes != long(length) + kRdvHeaderSize) return kRdvLengthMismatch;
  int code = rdv_code(datagram);
  int fixed = rdv_fixed_length(code);
  if (fixed >= 0 && fixed != length) return kRdvWrongLength;
  // Relayed data must at least hold its 8-byte wrapping header.
  if (code == int(RdvCode::kRelayedData) && length < kRelayedDataHeader) return kRdvWrongLength;
  return code;
}

}  // namespace pinewell

// RendezvousDatagram: the messages on the device's UDP port, to and from the
// rendezvous server, the NAT test peer, LAN searchers and peer sessions.
// An 8-byte header {u16 0, u16 payload length, code, 3 zero bytes} and the
// payload; integers little-endian, addresses and ports as they stand in
// socket addresses (network byte order).
//
// The codes share numbers with the command protocol's NvCode but mean other
// things, so they are an enum of their own.
#pragma once
#include <cstdint>

namespace pinewell {

enum class RdvCode : uint8_t {
  kUpdateCheck = 7,
  kUpdateAnswer = 8,
  kLoginCheck = 9,
  kLoginAnswer = 10,
  kDirectData = 65,            // "A"
  kRelayedData = 66,           // "B"
  kRegister = 69,              // "E"
  kRegisterAnswer = 70,        // "F"
  kChannelList = 71,           // "G"
  kChannelListAnswer = 72,     // "H"
  kHeartbeat = 73,             // "I"
  kLanSearch = 80,             // "P"
  kLanSearchReply = 81,        // "Q"
  kSessionRequest = 82,        // "R"
  kProbe = 83,                 // "S"
  kRelayRequestT = 84,         // "T"
  kRelayRequestU = 85,         // "U"
  kRelayReady = 86,            // "V"
  kHeartbeatAnswer = 87,       // "W"
  kNatTest = 114,              // "r"
  kNatTestAnswer = 115,        // "s"
};

constexpr int kRdvHeaderSize = 8;
// Longer datagrams are cut by the receive and then fail rdv_check.
constexpr int kRdvBufferSize = 2048;
constexpr int kRdvMaxPayload = kRdvBufferSize - kRdvHeaderSize;

// rdv_check results besides the code.
constexpr int kRdvTooShort = -1;        // fewer than 9 bytes
constexpr int kRdvLengthMismatch = -2;  // bytes is not the stated length + 8
constexpr int kRdvWrongLength = -3;     // a fixed-length code with another length,
                                        // or relayed data without a datagram in it
// Relayed data carries {u32 id, leg, 3 reserved} before the datagram it wraps.
constexpr int kRelayedDataHeader = 8;

// The fixed payload length of a code, or -1 when it varies.
int rdv_fixed_length(int code);

inline uint8_t* rdv_payload(uint8_t* datagram) { return datagram + kRdvHeaderSize; }
inline const uint8_t* rdv_payload(const uint8_t* datagram) { return datagram + kRdvHeaderSize; }
int rdv_code(const uint8_t* datagram);
int rdv_payload_length(const uint8_t* datagram);

// Writes the header for `code`: a fixed-length code gets its length, any
// other the given one. Returns the bytes to send (length + 8).
int rdv_fill(uint8_t* datagram, RdvCode code, int payload_length);

// Checks a received datagram of `bytes` bytes: its code, or a negative
// result above.
int rdv_check(const uint8_t* datagram, long bytes);

}  // namespace pinewell

// The viewer's end of a command connection in tests: builds and sends
// NvFrames byte by byte as a viewer application does and reads the
// device's frames back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pinewell_test {

using Bytes = std::vector<uint8_t>;

struct ReceivedFrame {
  int code = 0;
  Bytes payload;
};

// A connected pair of stream sockets: {device end, viewer end}.
std::pair<int, int> socket_pair();

// A header {"N", "V", code, 0, length, 0} and the payload; `stated_length`
// overrides the length field.
Bytes nv_bytes(int code, const Bytes& payload, std::optional<uint32_t> stated_length = {});
void send_bytes(int fd, const Bytes& bytes);
void send_frame(int fd, int code, const Bytes& payload);

// The next frame within timeout_ms, or nothing (time-out or closed socket).
std::optional<ReceivedFrame> read_frame(int fd, int timeout_ms = 2000);
// True when the peer closed its end within timeout_ms (frames before are skipped).
bool closed_within(int fd, int timeout_ms);
// True when nothing arrives within timeout_ms.
bool silent_for(int fd, int timeout_ms);

void put_u16(Bytes& b, uint16_t v);
void put_u32(Bytes& b, uint32_t v);
void put_text(Bytes& b, const std::string& text, size_t field);
uint32_t u32_at(const Bytes& b, size_t offset);
uint16_t u16_at(const Bytes& b, size_t offset);

}  // namespace pinewell_test

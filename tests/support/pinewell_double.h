// A recording stand-in for the remote-access library, for tests of the
// program's side: it keeps the library's registration rules (a bad index, a
// null callback or a channel still registered is refused), calls on_start
// and on_stop as the library does, and records every call and frame. It can
// refuse registrations and can run a hook inside tarnwick_stopchl, where
// the real library waits for the channel's viewers to leave.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libpinewell/pinewell.h"

namespace testing_support {

struct PinewellFrame {
  int channel = 0;
  int kind = 0;
  int frame_type = 0;
  std::vector<uint8_t> bytes;
};

class PinewellDouble {
 public:
  static PinewellDouble& instance();

  // Forgets everything: no channel registered, no rings, nothing recorded,
  // no refusal, no hook.
  void reset();

  // "startchl <ch>", "stopchl <ch>", "updatename <ch> <name>" in call order.
  std::vector<std::string> calls() const;
  // Every record handed to tarnwick_startchl, refused ones included.
  std::vector<ChannelRecord> records() const;
  std::vector<PinewellFrame> frames() const;
  bool registered(int channel) const;

  // While set, every registration is refused as if the channel were still
  // registered.
  void refuse_registrations(bool refuse);
  // Runs inside tarnwick_stopchl for a registered channel, before it
  // unregisters; the double holds no lock of its own meanwhile.
  void set_stopchl_hook(std::function<void(int channel)> hook);

  // The library's side of the exports.
  ChannelCopy* startchl(const ChannelRecord* record);
  int stopchl(int channel);
  int datacallback(int channel, int kind, const void* data, int length, int frame_type);
  int updatename(int channel, const char* name);

 private:
  PinewellDouble() = default;
};

}  // namespace testing_support

#include "libpinewell/client_slots.h"

#include "platform/base/clock.h"

namespace pinewell {
namespace {
constexpr int kEvictPolls = 40;
constexpr int kEvictPollMs = 50;
}  // namespace

int slot_evict_history_owner(CommandServer& server, ChannelCopy& copy, int channel) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  int owner;
  {
    std::lock_guard<std::mutex> guard(server.history_lock);
    if (!copy.history_handle) return -3;
    owner = copy.history_owner;
  }
  if (owner < 0 || owner >= kClientSlots) return -2;
  server.kick[channel][owner].store(1);
  for (int poll = 0; poll < kEvictPolls; ++poll) {
    Sleep(kEvictPollMs);
    std::lock_guard<std::mutex> guard(server.lock);
    if (server.slot_in_use[channel][owner] != 1) {
      server.kick[channel][owner].store(0);
      return owner;
    }
  }
  return -1;
}

}  // namespace pinewell

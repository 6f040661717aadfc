/*
 * Hands out and frees each channel's client slots under the server lock, and asks an occupant to
 * leave by setting its kick flag. Forcing a login and evicting a history owner both set a flag and
 * then poll every 50 ms, up to 40 times, for the slot to come free. Each poll holds the lock only
 * for its check, so the kicked connection can release its slot in between.
 */
#include "libpinewell/client_slots.h"

#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {
constexpr int kEvictPolls = 40;
constexpr int kEvictPollMs = 50;

// Picks eviction victims for every channel in turn.
std::atomic<unsigned> force_counter{0};

bool valid_slot(int client_id, int channel) {
  return channel >= 0 && channel < kChannelCount && client_id >= 0 && client_id < kClientSlots;
}

// Takes the slot if it is free; the caller holds the server lock.
bool take_if_free(CommandServer& server, int channel, int client_id) {
  if (server.slot_in_use[channel][client_id] == 1) return false;
  // Cleared before the slot is marked, so a kick left over from an earlier occupant does not end
  // the new one.
  server.kick[channel][client_id].store(0);
  server.slot_in_use[channel][client_id] = 1;
  return true;
}

}  // namespace

int slot_take(CommandServer& server, int channel) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  std::lock_guard<std::mutex> guard(server.lock);
  for (int client_id = 0; client_id < kClientSlots; ++client_id)
    if (take_if_free(server, channel, client_id)) return client_id;
  return -1;
}

int slot_force(CommandServer& server, int channel) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  server_log("force login\n");
  int taken = slot_take(server, channel);
  if (taken >= 0) return taken;
  // With five slots, a counter value of 7 picks victim 2.
  int victim = int(force_counter.fetch_add(1) % kClientSlots);
  server.kick[channel][victim].store(1);
  for (int poll = 0; poll < kEvictPolls; ++poll) {
    Sleep(kEvictPollMs);
    std::lock_guard<std::mutex> guard(server.lock);
    // The victim frees the slot through slot_release when it ends; the slot is then taken here
    // with its kick cleared.
    if (take_if_free(server, channel, victim)) return victim;
  }
  return -1;
}

void slot_release(CommandServer& server, int client_id, int channel) {
  bool cleared = false;
  {
    std::lock_guard<std::mutex> guard(server.lock);
    if (valid_slot(client_id, channel) && server.slot_in_use[channel][client_id] == 1) {
      server.slot_in_use[channel][client_id] = 0;
      cleared = true;
    }
  }
  // A client_id of -1 means the connection held no slot, so nothing is logged for it.
  if (!cleared && client_id != -1) server_log("Interal data is damaged!\n");
}

int slot_evict_history_owner(CommandServer& server, ChannelCopy& copy, int channel) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  int owner;
  {
    std::lock_guard<std::mutex> guard(server.history_lock);
    // The handle and owner are guarded by history_lock, not by the server lock.
    if (!copy.history_handle) return -3;
    owner = copy.history_owner;
  }
  if (owner < 0 || owner >= kClientSlots) return -2;
  server.kick[channel][owner].store(1);
  for (int poll = 0; poll < kEvictPolls; ++poll) {
    Sleep(kEvictPollMs);
    std::lock_guard<std::mutex> guard(server.lock);
    if (server.slot_in_use[channel][owner] != 1) {
      // The slot is not taken here, so the kick is cleared to leave the next occupant alone.
      server.kick[channel][owner].store(0);
      return owner;
    }
  }
  return -1;
}

}  // namespace pinewell

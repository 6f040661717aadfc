// ChannelDirectory: the library-wide table of registered channels that the
// rendezvous client reports to the outside (channel list, channel mask, LAN
// search replies). It exists from load, with or without a running server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libpinewell/pinewell.h"

namespace pinewell {

constexpr int kDirectorySize = 256;     // only 0..127 are ever filled
constexpr int kDirectoryNameBytes = 31;  // of the name field, plus the terminator
constexpr int kModelBlockBytes = 24;
constexpr int kListedChannels = 32;

struct DirectoryEntry {
  int state = 0;  // 1 registered, 0 free
  char name[64] = {};
  ModelBlock model = {};
};

void directory_register(int channel, const char* name, const ModelBlock& model);
// Frees the entry (its ModelBlock stays as it was).
void directory_unregister(int channel);
// New name without touching the changed flag.
void directory_rename(int channel, const char* name);

DirectoryEntry directory_entry(int channel);
// The registered entries with their channel numbers, copied under the lock.
std::vector<std::pair<int, DirectoryEntry>> directory_registered();
// The first 32 entries as 24-byte ModelBlocks in wire order (24 zero bytes
// for a free entry).
void directory_channel_list(uint8_t out[kListedChannels * kModelBlockBytes]);
// Bit i set when entry i (0..31) is registered.
uint32_t directory_channel_mask();
// Whether a registration or unregistration happened since the last call;
// clears the flag.
bool directory_take_changed();

// A ModelBlock as it goes on the wire: text, u32 type, u16, u16, little-endian.
void model_block_bytes(const ModelBlock& model, uint8_t out[kModelBlockBytes]);

// The length of `text` cut to at most max_bytes without splitting a UTF-8
// character.
size_t utf8_cut_length(const char* text, size_t max_bytes);

}  // namespace pinewell

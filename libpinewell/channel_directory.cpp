/*
 * Holds a 256-entry table of channel names and model blocks under one mutex, with a flag that
 * register and unregister set and directory_take_changed reads and clears. A name is bounded
 * twice: first by its source field and a 255-byte buffer, then cut to 31 bytes on a UTF-8
 * character boundary. Readers get copies: single entries, the registered ones with their numbers,
 * or the first 32 as wire bytes and a bit mask.
 */
#include "libpinewell/channel_directory.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "libpinewell/byte_order.h"

namespace pinewell {
namespace {

std::mutex directory_lock;
DirectoryEntry entries[kDirectorySize];
bool changed = false;

// Accepts the whole table, 0..255.
bool valid(int channel) { return channel >= 0 && channel < kDirectorySize; }

void set_name(DirectoryEntry& entry, const char* name, size_t source_field) {
  std::memset(entry.name, 0, sizeof entry.name);
  if (!name) return;
  // Reads no further than the source field, so a name without a terminator inside that field is
  // still bounded.
  size_t length = strnlen(name, source_field);
  char bounded[256] = {};
  // The buffer's last byte stays zero, so utf8_cut_length always gets a terminated string.
  std::memcpy(bounded, name, std::min(length, sizeof bounded - 1));
  // entry.name was zeroed above and at most 31 bytes go into it, so the name stays terminated.
  std::memcpy(entry.name, bounded, utf8_cut_length(bounded, kDirectoryNameBytes));
}

}  // namespace

size_t utf8_cut_length(const char* text, size_t max_bytes) {
  // Reads at most one byte past the limit, which is enough to tell whether the text is longer.
  size_t length = strnlen(text, max_bytes + 1);
  if (length <= max_bytes) return length;
  size_t cut = max_bytes;
  // Back off over continuation bytes (10xxxxxx) so that the character
  // that straddles the limit goes whole.
  while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
  // Example: a limit of 31 and a three-byte character at bytes 30..32: text[31] is a continuation
  // byte, so cut backs off to 30 and the character is left out whole.
  return cut;
}

void directory_register(int channel, const char* name, const ModelBlock& model) {
  if (!valid(channel)) return;
  std::lock_guard<std::mutex> lock(directory_lock);
  DirectoryEntry& entry = entries[channel];
  entry.state = 1;
  set_name(entry, name, sizeof(ChannelRecord::name));
  entry.model = model;
  changed = true;
}

void directory_unregister(int channel) {
  if (!valid(channel)) return;
  std::lock_guard<std::mutex> lock(directory_lock);
  entries[channel].state = 0;
  std::memset(entries[channel].name, 0, sizeof entries[channel].name);
  changed = true;
}

void directory_rename(int channel, const char* name) {
  if (!valid(channel)) return;
  std::lock_guard<std::mutex> lock(directory_lock);
  // Bounded to 255 source bytes; registration state and the changed flag stay as they were.
  set_name(entries[channel], name, 255);
}

DirectoryEntry directory_entry(int channel) {
  if (!valid(channel)) return {};
  std::lock_guard<std::mutex> lock(directory_lock);
  return entries[channel];
}

std::vector<std::pair<int, DirectoryEntry>> directory_registered() {
  std::vector<std::pair<int, DirectoryEntry>> out;
  std::lock_guard<std::mutex> lock(directory_lock);
  for (int i = 0; i < kDirectorySize; ++i)
    if (entries[i].state != 0) out.emplace_back(i, entries[i]);
  return out;
}

void directory_channel_list(uint8_t out[kListedChannels * kModelBlockBytes]) {
  std::memset(out, 0, kListedChannels * kModelBlockBytes);
  std::lock_guard<std::mutex> lock(directory_lock);
  for (int i = 0; i < kListedChannels; ++i)
    if (entries[i].state != 0) model_block_bytes(entries[i].model, out + i * kModelBlockBytes);
}

uint32_t directory_channel_mask() {
  uint32_t mask = 0;
  std::lock_guard<std::mutex> lock(directory_lock);
  for (int i = 0; i < kListedChannels; ++i)
    if (entries[i].state != 0) mask |= 1u << i;
  return mask;
}

bool directory_take_changed() {
  std::lock_guard<std::mutex> lock(directory_lock);
  bool was = changed;
  changed = false;
  return was;
}

void model_block_bytes(const ModelBlock& model, uint8_t out[kModelBlockBytes]) {
  std::memcpy(out, model.model, sizeof model.model);
  // The model text comes first, then the type at byte 16 and the two version words at bytes 20 and
  // 22, each little-endian.
  put_u32le(out + 16, uint32_t(model.device_type));
  put_u16le(out + 20, model.version_word1);
  put_u16le(out + 22, model.version_word2);
}

}  // namespace pinewell

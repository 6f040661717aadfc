/*
 * Mends a day folder's recording index so it names every recording file that holds frames.
 * repair_day_folder lists the folder, reads the index and any torn tail bytes, then classes each
 * recording file by its header with look_at. Files whose header counts no frame, or that are too
 * short for one, are deleted. Files holding frames that the index does not name get an entry from
 * entry_from_recording, with its start from the torn bytes or the file name and its duration from
 * the latest frame stamp. write_index then cuts the torn tail, appends the new entries in listing
 * order and syncs once.
 */
#include "store/day_index_repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/base/files.h"
#include "store/record_queries.h"
#include "store/time_and_folders.h"

namespace {

// Frame index entries read at a time when a recording's times are looked
// over.
constexpr uint32_t kEntriesPerRead = 4096;

// memcpy reads the value from any alignment, in host byte order.
uint32_t u32_of(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

uint32_t seconds_of_name(const std::string& name) {
  // Reads the name as HHMMSS digits, for example "013005" gives 1*3600 + 30*60 + 5 = 5405 seconds.
  // Callers pass only names that passed is_recording_file_name.
  auto two = [&](size_t at) { return uint32_t((name[at] - '0') * 10 + (name[at + 1] - '0')); };
  return two(0) * 3600 + two(2) * 60 + two(4);
}

std::string name_of_entry(const RecordIndexEntry& entry) {
  // The name field may be full with no terminator, so strnlen bounds it.
  return std::string(entry.file_name, strnlen(entry.file_name, sizeof(entry.file_name)));
}

// What a recording file's header says: not one of the recorder's (another
// magic or layout), empty (shorter than a header, or no frame counted), or
// holding frames.
enum class Recording { kNotOurs, kEmpty, kHoldsFrames };

Recording look_at(FILE* file, RecordFileHeader* header) {
  // A short read counts as empty, so a file shorter than a header is deleted by the repair.
  if (platform::read_at(file, 0, header, sizeof(*header)) != sizeof(*header))
    return Recording::kEmpty;
  // A foreign magic, an index area overlapping the header, or a count beyond capacity marks the
  // file as another's, and it is left alone.
  if (header->magic != kRecordMagic || header->index_offset < sizeof(*header) ||
      header->frame_count > kFrameIndexCapacity)
    return Recording::kNotOurs;
  return header->frame_count == 0 ? Recording::kEmpty : Recording::kHoldsFrames;
}

// The latest time stamp among the frames the header counts; false when
// their entries cannot be read.
bool latest_frame_time(FILE* file, const RecordFileHeader& header, uint32_t* latest) {
  // The buffer is sized for one read, for example 10000 frames are read as 4096, 4096 and 1808.
  std::vector<FrameIndexEntry> entries(std::min(header.frame_count, kEntriesPerRead));
  bool any = false;
  for (uint32_t first = 0; first < header.frame_count; first += kEntriesPerRead) {
    const uint32_t count = std::min(header.frame_count - first, kEntriesPerRead);
    const size_t bytes = size_t(count) * sizeof(FrameIndexEntry);
    // 64-bit arithmetic keeps first * entry size from wrapping.
    const uint64_t at = uint64_t(header.index_offset) + uint64_t(first) * kFrameIndexEntrySize;
    if (platform::read_at(file, at, entries.data(), bytes) != bytes)
      return false;
    for (uint32_t i = 0; i < count; ++i) {
      *latest = any ? std::max(*latest, entries[i].time_ms) : entries[i].time_ms;
      any = true;
    }
  }
  return any;
}

// The torn entry's start, when what survived of it belongs to this file:
// its whole name survived and is this one, or its start lies in the
// second the file is named by.
bool torn_start_for(const std::string& name, const uint8_t* torn, uint32_t torn_length,
                    uint32_t* start_ms) {
  if (!torn || torn_length < sizeof(uint32_t)) return false;
  const uint32_t start = u32_of(torn);
  const size_t name_at = offsetof(RecordIndexEntry, file_name);
  // The name and its terminator must have survived whole. Otherwise the start's second must match
  // the name, for example name "120000" is 43200 s, and a start of 43200500 ms gives 43200, so it
  // is taken.
  const bool whole_name = torn_length >= name_at + name.size() + 1 &&
                          std::memcmp(torn + name_at, name.c_str(), name.size() + 1) == 0;
  if (!whole_name && start / 1000 != seconds_of_name(name)) return false;
  *start_ms = start;
  return true;
}

struct IndexImage {
  bool exists = false;
  std::vector<RecordIndexEntry> entries;
  std::vector<uint8_t> torn;  // bytes after the last whole entry
};

// False when the index is there but cannot be read: it is left as it is.
bool read_index(const std::string& path, IndexImage* image) {
  const DayIndexStatus status = read_day_index(path.c_str(), DayIndexMessages{}, &image->entries,
                                               &image->torn);
  // A missing index reads as empty with exists false, so write_index creates it with "w+b".
  image->exists = status == DayIndexStatus::kRead;
  return status == DayIndexStatus::kRead || status == DayIndexStatus::kMissing;
}

// Cuts the torn tail and appends the new entries; false when the index
// could not be written.
bool write_index(const std::string& path, const IndexImage& image,
                 const std::vector<RecordIndexEntry>& added) {
  FILE* file = platform::fopen_shared(path.c_str(), image.exists ? "r+b" : "w+b");
  if (!file) return false;
  // Offset is the end of the whole entries: the torn bytes lie past it.
  uint64_t offset = uint64_t(image.entries.size()) * kRecordIndexEntrySize;
  // Truncation happens only when torn bytes exist, and appended entries then begin where the torn
  // entry began.
  bool ok = image.torn.empty() || platform::truncate_at(file, offset);
  for (const RecordIndexEntry& entry : added) {
    ok = ok && platform::write_at(file, offset, &entry, sizeof(entry));
    offset += sizeof(entry);
  }
  ok = ok && platform::sync_data(file);
  std::fclose(file);
  return ok;
}

}  // namespace

bool entry_from_recording(const std::string& path, const uint8_t* torn, uint32_t torn_length,
                          RecordIndexEntry* entry) {
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!is_recording_file_name(name)) return false;
  FILE* file = platform::fopen_shared(path.c_str(), "rb");
  if (!file) return false;
  RecordFileHeader header{};
  uint32_t latest = 0;
  // Frame entries are read only when the header holds frames.
  const bool readable =
      look_at(file, &header) == Recording::kHoldsFrames && latest_frame_time(file, header, &latest);
  std::fclose(file);
  if (!readable) return false;
  *entry = RecordIndexEntry{};
  if (!torn_start_for(name, torn, torn_length, &entry->start_ms))
    entry->start_ms = seconds_of_name(name) * 1000;
  // A latest stamp before the start, as when the clock was set back, gives duration 0. For
  // example, start 43200000 and latest 43260500 give 60500.
  entry->duration_ms = latest > entry->start_ms ? latest - entry->start_ms : 0;
  std::memcpy(entry->file_name, name.c_str(), name.size());
  return true;
}

DayIndexRepair repair_day_folder(const std::string& day_folder) {
  DayIndexRepair repair;
  bool listed = false;
  const std::vector<platform::DirEntry> listing = platform::list_directory(day_folder, &listed);
  // A folder that cannot be listed is left unchanged.
  if (!listed) return repair;
  const std::string index_path = day_folder + kDayIndexName;
  IndexImage index;
  // An unreadable index stops the repair before any file is deleted.
  if (!read_index(index_path, &index)) return repair;
  std::set<std::string> named;
  for (const RecordIndexEntry& entry : index.entries) named.insert(name_of_entry(entry));

  std::vector<RecordIndexEntry> added;
  for (const platform::DirEntry& file : listing) {
    if (file.is_dir || !is_recording_file_name(file.name)) continue;
    const std::string path = day_folder + file.name;
    FILE* stream = platform::fopen_shared(path.c_str(), "rb");
    if (!stream) continue;
    RecordFileHeader header{};
    const Recording what = look_at(stream, &header);
    std::fclose(stream);
    // Empty files are deleted even when the index names them. Only a successful delete is counted,
    // and a file someone holds open stays.
    if (what == Recording::kEmpty) {
      repair.empty_files_removed += DeleteFileA(path.c_str()) ? 1 : 0;
      continue;
    }
    // Files that are not the recorder's, and files the index already names, are skipped.
    if (what != Recording::kHoldsFrames || named.count(file.name)) continue;
    RecordIndexEntry entry;
    // Every candidate sees the same torn bytes, and torn_start_for takes their start only for the
    // file they match.
    if (entry_from_recording(path, index.torn.data(), uint32_t(index.torn.size()), &entry))
      added.push_back(entry);
  }

  // The index is written only when there is something to cut or add, and the counts are set only
  // when writing succeeds.
  if (!index.torn.empty() || !added.empty()) {
    if (write_index(index_path, index, added)) {
      repair.torn_tail_cut = !index.torn.empty();
      repair.entries_added = int(added.size());
    } else {
      std::printf("day index %s could not be mended\n", index_path.c_str());
    }
  }
  // Deletions are logged even when writing the index failed.
  if (repair.changed())
    std::printf("day index %s mended: %s%d recordings entered again, %d empty recordings removed\n",
                index_path.c_str(), repair.torn_tail_cut ? "torn last entry cut, " : "",
                repair.entries_added, repair.empty_files_removed);
  return repair;
}

void repair_latest_earlier_day(const char* record_root, int channel, const char* today) {
  char folder[kRecordPathSize];
  int n = std::snprintf(folder, sizeof(folder), "%s/chl%d/", record_root, channel);
  // A path that would not fit stops the repair.
  if (n < 0 || size_t(n) >= sizeof(folder)) return;
  std::string latest;
  for (const platform::DirEntry& entry : platform::list_directory(folder))
    if (entry.is_dir && is_day_folder_name(entry.name) && entry.name != today) latest = entry.name;
  // The folder passed keeps its trailing '/', which repair_day_folder relies on when appending
  // names.
  if (!latest.empty()) repair_day_folder(std::string(folder) + latest + "/");
}

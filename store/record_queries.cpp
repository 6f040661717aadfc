/*
 * Answers what a channel has recorded by reading its day folders and each folder's day index.
 * read_day_index loads a day's whole entries. day_index_read and day_index_existing narrow them to
 * entries whose file is on disk. day_spans_below folds those into a malloc'd linked list of runs,
 * merging files whose gaps are shorter than kSpanGapMs. nvr_avplayback_getrecordfilelist walks the
 * "YYYY-MM-DD" day folders between two names and hands each to list_day_files, which filters files
 * by start time. The recorder_* entry points snapshot the root under the recorder's mutex and then
 * delegate.
 */
#include "store/record_queries.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "store/recorder.h"

namespace {

// Used by day_index_read; the null second message means a found index prints nothing.
const DayIndexMessages kQueryMessages = {
    "index file  is %s,  is not exsit !!!\n",
    nullptr,
    "Can\x60t open file!!!\n",
    "filelen is error!!!\n",
};

const DayIndexMessages kFileListMessages = {
    "index file %s,  is not exsit !!!\n",
    "nvr_avplayback_getrecordfilelist indexfile %s is exsit !!!\n",
    "Can\x60t open file!!!\n",
    "filelen is error!!!\n",
};

// A name read from disk need not be terminated within its field.
std::string name_of(const RecordIndexEntry& entry) {
  // strnlen stops at the field's end, so a name filling every byte is taken whole without reading
  // past the field.
  return std::string(entry.file_name, strnlen(entry.file_name, sizeof(entry.file_name)));
}

bool index_path_of(char* out, size_t size, const char* day_folder) {
  int n = std::snprintf(out, size, "%s%s", day_folder, kDayIndexName);
  // snprintf reports the length it wanted, so n >= size means the path was cut; false then keeps a
  // truncated path from being used.
  return n >= 0 && size_t(n) < size;
}

// Appends a node to the list behind `tail`; false when memory runs out.
bool append_span(SpanNode*** tail, uint32_t start_ms, uint32_t end_ms) {
  // Nodes come from malloc because record_spans_free releases them with free.
  auto* node = static_cast<SpanNode*>(std::malloc(sizeof(SpanNode)));
  // On failure neither the list nor `tail` changes, so the list built so far stays well formed.
  if (!node) return false;
  *node = SpanNode{start_ms, end_ms, nullptr};
  **tail = node;
  *tail = &node->next;
  return true;
}

// Unsigned difference without wraparound: distance(3000, 8000) and distance(8000, 3000) are both
// 5000.
uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The two numbers of a "YYYY-MM-DD" folder name between `from` and `from`
// + `length`; 0 where they are not digits.
int32_t number_in(const std::string& text, size_t from, size_t length) {
  int32_t value = 0;
  // Stops at the text's end, so a short name yields only the digits it has.
  for (size_t i = from; i < from + length && i < text.size(); ++i) {
    // One non-digit makes the whole number 0, even after digits were read.
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

enum class DayClass { kSingle, kFirst, kMiddle, kLast };

// Only a file's start is tested; a file starting in range counts even if it runs past end_ms.
bool start_in_class(DayClass day_class, uint32_t start, uint32_t start_ms, uint32_t end_ms) {
  switch (day_class) {
    case DayClass::kSingle: return start_ms <= start && start <= end_ms;
    case DayClass::kFirst: return start >= start_ms;
    case DayClass::kMiddle: return true;
    case DayClass::kLast: return start <= end_ms;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

// The files of one day folder that the search takes, added to `files`.
void list_day_files(int channel, const std::string& channel_folder, const std::string& day,
                    DayClass day_class, uint32_t start_ms, uint32_t end_ms, RecordFileInfo* files,
                    int capacity, int32_t* filled) {
  std::string day_folder = channel_folder + day + "/";
  std::string index_path = day_folder + kDayIndexName;
  std::vector<RecordIndexEntry> entries;
  // Any status other than kRead skips the day; read_day_index has already printed its message.
  if (read_day_index(index_path.c_str(), kFileListMessages, &entries) != DayIndexStatus::kRead)
    return;
  std::printf("nvr_avplayback_getrecordfilelist indexfileCount is %d !!!\n", int(entries.size()));
  for (const RecordIndexEntry& entry : entries) {
    std::string name = name_of(entry);
    std::string path = day_folder + name;
    if (!recording_exists(path.c_str())) {
      std::printf("nvr_avplayback_getrecordfilelist file %s is not exsit !!!\n", path.c_str());
      continue;
    }
    // Tested after the existence check, so a missing file is reported even when it lies outside
    // the range.
    if (!start_in_class(day_class, entry.start_ms, start_ms, end_ms)) continue;
    // The date comes from the folder name, not the entry; a malformed part reads as 0.
    int32_t year = number_in(day, 0, 4), month = number_in(day, 5, 2), mday = number_in(day, 8, 2);
    std::printf("scan file name is %s date :%04d-%02d-%02d\n", name.c_str(), year, month, mday);
    // *filled never passes capacity: later matches are printed but neither stored nor counted, and
    // a null `files` keeps the count at 0.
    if (!files || *filled >= capacity) continue;
    RecordFileInfo& info = files[*filled];
    // Zeroing first leaves a terminator after the copied name whenever it is shorter than
    // info.name, since memcpy copies none.
    info = RecordFileInfo{};
    info.channel = channel;
    info.year = year;
    info.month = month;
    info.day = mday;
    info.start_ms = entry.start_ms;
    info.end_ms = record_index_entry_end(entry);
    // 0 when the size cannot be told.
    info.size = file_size_bytes(path.c_str());
    std::memcpy(info.name, name.data(), name.size());
    *filled += 1;
  }
}

}  // namespace

// ---- day index ------------------------------------------------------------

DayIndexStatus read_day_index(const char* index_path, const DayIndexMessages& messages,
                              std::vector<RecordIndexEntry>* entries,
                              std::vector<uint8_t>* torn_tail) {
  // Outputs are cleared first so every early return leaves them empty.
  entries->clear();
  if (torn_tail) torn_tail->clear();
  if (!PathFileExistsA(index_path)) {
    if (messages.missing) std::printf(messages.missing, index_path);
    return DayIndexStatus::kMissing;
  }
  if (messages.present) std::printf(messages.present, index_path);
  FILE* file = platform::fopen_shared(index_path, "rb");
  if (!file) {
    if (messages.unopenable) std::printf("%s", messages.unopenable);
    return DayIndexStatus::kUnopenable;
  }
  std::fseek(file, 0, SEEK_END);
  // ftell gives -1 on failure, which the check below catches.
  long length = std::ftell(file);
  if (length < 0) {
    std::fclose(file);
    if (messages.bad_length) std::printf("%s", messages.bad_length);
    return DayIndexStatus::kBadLength;
  }
  // A length that is not a whole number of entries is a last entry torn by
  // a crash (a power cut, a kill in the middle of an append) or one being
  // appended right now. The whole entries before it are the day's files,
  // as the recorder takes them when it appends: rejecting the index would
  // hide the whole day for good once nothing more is recorded in it.
  if (length % kRecordIndexEntrySize != 0 && messages.bad_length)
    std::printf("%s", messages.bad_length);
  // Integer division drops a torn tail: a length of three entries plus 4 bytes reads three entries
  // and leaves the 4 bytes as the tail.
  entries->resize(size_t(length) / kRecordIndexEntrySize);
  std::fseek(file, 0, SEEK_SET);
  // The recorder only ever appends whole entries or rewrites one in place,
  // so a short read means the file shrank under us: keep what was read.
  size_t read = std::fread(entries->data(), kRecordIndexEntrySize, entries->size(), file);
  // The tail is read only when every whole entry came in, so the file position sits exactly at the
  // tail's start.
  if (torn_tail && read == entries->size()) {
    torn_tail->resize(size_t(length) % kRecordIndexEntrySize);
    // Shrunk to the bytes actually read in case the file shrank meanwhile.
    torn_tail->resize(std::fread(torn_tail->data(), 1, torn_tail->size(), file));
  }
  // Drops the slots a short read left unfilled.
  entries->resize(read);
  std::fclose(file);
  return DayIndexStatus::kRead;
}

std::vector<RecordIndexEntry> day_index_read(const char* day_folder) {
  std::vector<RecordIndexEntry> entries;
  if (!PathIsDirectoryA(day_folder)) {
    std::printf("channelDatePath is %s,  is not exsit !!!\n", day_folder);
    return entries;
  }
  char index_path[kRecordPathSize];
  // A path that does not fit skips the read and yields no entries.
  if (index_path_of(index_path, sizeof(index_path), day_folder))
    read_day_index(index_path, kQueryMessages, &entries);
  return entries;
}

std::vector<RecordIndexEntry> day_index_existing(const char* day_folder,
                                                 const std::vector<RecordIndexEntry>& entries) {
  std::vector<RecordIndexEntry> kept;
  char path[kRecordPathSize];
  for (const RecordIndexEntry& entry : entries) {
    // An entry whose path does not fit is treated like a missing file.
    if (entry_file_path(path, sizeof(path), day_folder, entry) && recording_exists(path))
      kept.push_back(entry);
  }
  return kept;
}

bool recording_exists(const char* path) { return platform::file_size(path) >= 0; }

bool entry_file_path(char* out, size_t size, const char* day_folder,
                     const RecordIndexEntry& entry) {
  int n = std::snprintf(out, size, "%s%s", day_folder, name_of(entry).c_str());
  return n >= 0 && size_t(n) < size;
}

uint32_t file_size_bytes(const char* path) {
  int64_t size = platform::file_size(path);
  // A negative size means the file could not be examined and becomes 0.
  return size < 0 ? 0 : uint32_t(size);
}

bool day_folder_path(char* out, size_t size, const char* record_root, int channel, int year,
                     int month, int day) {
  // Month and day are zero-padded: channel 2, month 3 gives ".../chl2/YYYY-03-DD/", matching the
  // folder names compared elsewhere.
  int n = std::snprintf(out, size, "%s/chl%d/%04d-%02d-%02d/", record_root, channel, year, month,
                        day);
  return n >= 0 && size_t(n) < size;
}

// ---- spans ----------------------------------------------------------------

SpanNode* day_spans_below(const char* record_root, int channel, int year, int month, int day,
                          int32_t* count) {
  if (count) *count = 0;
  char folder[kRecordPathSize];
  if (!day_folder_path(folder, sizeof(folder), record_root, channel, year, month, day))
    return nullptr;
  std::vector<RecordIndexEntry> kept = day_index_existing(folder, day_index_read(folder));
  if (kept.empty()) return nullptr;

  SpanNode* list = nullptr;
  SpanNode** tail = &list;
  int32_t nodes = 0;
  // The first run starts at the first kept entry, even one of duration 0.
  uint32_t run_start = kept.front().start_ms;
  uint32_t last_end = run_start;
  for (const RecordIndexEntry& entry : kept) {
    // Zero-duration entries neither end nor extend a run.
    if (entry.duration_ms == 0) continue;
    // With last_end 10000, a start of 14000 (gap 4000) merges and a start of 15000 (gap 5000)
    // opens a new run.
    if (distance(entry.start_ms, last_end) >= kSpanGapMs) {
      // On allocation failure the loop stops; the pending run is tried once more below.
      if (!append_span(&tail, run_start, last_end)) break;
      ++nodes;
      run_start = entry.start_ms;
    }
    last_end = record_index_entry_end(entry);
  }
  // The last run is still pending after the loop and is appended here.
  if (append_span(&tail, run_start, last_end)) ++nodes;
  if (count) *count = nodes;
  return list;
}

int record_spans_free(SpanNode* list) {
  while (list) {
    SpanNode* next = list->next;
    // free matches the malloc in append_span.
    std::free(list);
    list = next;
  }
  return 0;
}

// ---- file list ------------------------------------------------------------

int nvr_avplayback_getrecordfilelist(int channel, const char* record_root, const char* first_day,
                                     const char* last_day, uint32_t start_ms, uint32_t end_ms,
                                     RecordFileInfo* files, int capacity, int32_t* count) {
  if (count) *count = 0;
  if (!record_root || !first_day || !last_day) return -1;
  int first_vs_last = std::strcmp(first_day, last_day);
  // Day texts compare with strcmp, which orders zero-padded dates correctly; on a single day, end
  // before start is rejected.
  if (first_vs_last > 0 || (first_vs_last == 0 && end_ms < start_ms)) return -1;

  std::string channel_folder = std::string(record_root) + "/chl" + std::to_string(channel) + "/";
  bool listed = false;
  std::vector<platform::DirEntry> names = platform::list_directory(channel_folder, &listed);
  // A channel folder that cannot be listed gives -1 with count 0.
  if (!listed) return -1;

  int32_t filled = 0;
  for (const platform::DirEntry& entry : names) {
    if (!entry.is_dir) continue;
    const char* name = entry.name.c_str();
    int vs_first = std::strcmp(name, first_day), vs_last = std::strcmp(name, last_day);
    // Folders outside the range are skipped by text comparison, including folders not named as
    // dates.
    if (vs_first < 0 || vs_last > 0) continue;
    DayClass day_class = vs_first == 0 && vs_last == 0 ? DayClass::kSingle
                         : vs_first == 0               ? DayClass::kFirst
                         : vs_last == 0                ? DayClass::kLast
                                                       : DayClass::kMiddle;
    // `filled` is shared by every day, so `capacity` bounds the whole search; file order follows
    // list_directory.
    list_day_files(channel, channel_folder, entry.name, day_class, start_ms, end_ms, files,
                   capacity, &filled);
  }
  // The count is written only once the walk is over.
  if (count) *count = filled;
  return 0;
}

// ---- Recorder slots -------------------------------------------------------

void recorder_root_copy(RecorderState* state, char* out) {
  pthread_mutex_lock(&state->mutex);
  // Copied under the mutex so a concurrent root change cannot be seen half written.
  std::memcpy(out, state->record_root, kRecordRootSize);
  pthread_mutex_unlock(&state->mutex);
  // Terminating the copy keeps it usable even if the stored root filled all its bytes.
  out[kRecordRootSize - 1] = '\0';
}

int recorder_month_days(RecorderState* state, int year, int month, int32_t days[31]) {
  if (!state || !days) {
    std::printf("parameter is error !!!\n");
    return -1;
  }
  char root[kRecordPathSize];
  recorder_root_copy(state, root);
  char folder[kRecordPathSize], index_path[kRecordPathSize];
  // All 31 days are checked; a day past the month's end names a folder that does not exist, so it
  // reads 0.
  for (int i = 0; i < 31; ++i) {
    // Short-circuit: a path that does not fit gives 0 without touching the disk.
    days[i] = day_folder_path(folder, sizeof(folder), root, state->channel, year, month, i + 1) &&
              index_path_of(index_path, sizeof(index_path), folder) &&
              PathFileExistsA(index_path);
  }
  return 0;
}

SpanNode* recorder_day_spans(RecorderState* state, int year, int month, int day, int32_t* count) {
  if (count) *count = 0;
  if (!state) return nullptr;
  char root[kRecordPathSize];
  recorder_root_copy(state, root);
  return day_spans_below(root, state->channel, year, month, day, count);
}

int recorder_list_files(RecorderState* state, const RecordSearchRequest* request,
                        RecordFileInfo* files, int capacity, int32_t* count) {
  if (count) *count = 0;
  if (!state || !request) return -1;
  char first[32], last[32];
  // Formatted exactly like the day folder names so the strcmp range test matches them.
  std::snprintf(first, sizeof(first), "%04d-%02d-%02d", request->first_year,
                request->first_month, request->first_day);
  std::snprintf(last, sizeof(last), "%04d-%02d-%02d", request->last_year, request->last_month,
                request->last_day);
  char root[kRecordPathSize];
  recorder_root_copy(state, root);
  return nvr_avplayback_getrecordfilelist(state->channel, root, first, last, request->start_ms,
                                          request->end_ms, files, capacity, count);
}

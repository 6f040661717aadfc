// What a channel has recorded: the days of a month with recordings, the
// runs of recording of a day, and the recording files between two times.
// Everything is read from the day folders and their "record.idx" (see
// record_container.h); an index entry whose .mda is gone is skipped by
// every query, and an index whose length is not a whole number of entries
// makes its day empty.
//
// Messages go to standard output as the rest of the store writes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/record_container.h"

struct RecorderState;

// One run of recording of a day, in a singly linked list, one allocation
// per node; record_spans_free frees a whole list.
struct SpanNode {
  uint32_t start_ms;  // ms of the local day
  uint32_t end_ms;
  SpanNode* next;
};

constexpr uint32_t kMaxSpans = 1024;
// Files apart by less than this much merge into one run.
constexpr uint32_t kSpanGapMs = 5000;

struct SpanPair {
  uint32_t start_ms;
  uint32_t end_ms;
};

// The block of spans a playback hands to the remote-access library, which
// reads it in place: the first `count` pairs are valid.
struct SpanList {
  uint32_t reserved0;  // 0
  uint32_t count;
  SpanPair spans[kMaxSpans];
};
static_assert(sizeof(SpanList) == 8200);
static_assert(offsetof(SpanList, spans) == 8);

// One listed recording file; the export asks for a file in the same form.
struct RecordFileInfo {
  int32_t channel;
  int32_t year;  // from the day folder's name
  int32_t month;
  int32_t day;
  uint32_t start_ms;  // the index entry's start
  uint32_t end_ms;    // start + duration
  uint32_t size;      // bytes of the .mda
  char name[64];      // "HHMMSS.mda"
};
static_assert(sizeof(RecordFileInfo) == 92);
static_assert(offsetof(RecordFileInfo, start_ms) == 16);
static_assert(offsetof(RecordFileInfo, name) == 28);

// From the first day at start_ms to the last day at end_ms.
struct RecordSearchRequest {
  int32_t first_year;
  int32_t first_month;
  int32_t first_day;
  uint32_t start_ms;
  int32_t last_year;
  int32_t last_month;
  int32_t last_day;
  uint32_t end_ms;
};
static_assert(sizeof(RecordSearchRequest) == 32);

// ---- Recorder slots 5 to 8 -------------------------------------------------

// days[i] = 1 when day i + 1 of the month has a day index, else 0, for all
// 31 days whatever the month's length. -1 (and a message) for a null state
// or array.
int recorder_month_days(RecorderState* state, int year, int month, int32_t days[31]);
// The runs of recording of one day, or null with count 0.
SpanNode* recorder_day_spans(RecorderState* state, int year, int month, int day, int32_t* count);
int record_spans_free(SpanNode* list);
// The recording files whose start lies in the request's range. 0, or -1
// (count 0) for an inverted range or a channel folder that cannot be listed.
int recorder_list_files(RecorderState* state, const RecordSearchRequest* request,
                        RecordFileInfo* files, int capacity, int32_t* count);

// ---- the same below a given recording root -------------------------------

// The recorder's root as it is now; set_root may change it at any time.
void recorder_root_copy(RecorderState* state, char* out /* kRecordPathSize */);

// The file search behind recorder_list_files. Days are "YYYY-MM-DD" texts
// compared as texts. On the first day a file must start at or after
// start_ms, on the last day at or before end_ms, on days between any file
// counts; only a file's start is tested. Files beyond `capacity` are counted
// out but not stored.
int nvr_avplayback_getrecordfilelist(int channel, const char* record_root, const char* first_day,
                                     const char* last_day, uint32_t start_ms, uint32_t end_ms,
                                     RecordFileInfo* files, int capacity, int32_t* count);

// "<record_root>/chl<channel>/YYYY-MM-DD/". False when it does not fit.
bool day_folder_path(char* out, size_t size, const char* record_root, int channel, int year,
                     int month, int day);
// The runs of recording of one day below a recording root: files apart by
// less than kSpanGapMs (either way) form one run; files of duration 0 add
// nothing. Null with count 0 when the day has no file.
SpanNode* day_spans_below(const char* record_root, int channel, int year, int month, int day,
                          int32_t* count);

// ---- day index reading, shared with the playback -------------------------

enum class DayIndexStatus { kRead, kMissing, kUnopenable, kBadLength };

// What each reader of a day index says about it (null: nothing).
struct DayIndexMessages {
  const char* missing;     // with the index path
  const char* present;     // with the index path
  const char* unopenable;
  const char* bad_length;
};

// Reads the whole index at `index_path`, writing the reader's messages. A
// torn last entry (the length is not a whole number of entries) is told by
// the bad-length message and passed over; the entries before it are read,
// and its bytes go to `torn_tail` when one is given.
DayIndexStatus read_day_index(const char* index_path, const DayIndexMessages& messages,
                              std::vector<RecordIndexEntry>* entries,
                              std::vector<uint8_t>* torn_tail = nullptr);
// The entries of a day folder, with the query messages; none when the
// folder or its index is missing or unreadable.
std::vector<RecordIndexEntry> day_index_read(const char* day_folder);
// The entries, in index order, whose file exists in the day folder.
std::vector<RecordIndexEntry> day_index_existing(const char* day_folder,
                                                 const std::vector<RecordIndexEntry>& entries);
// Whether an entry's file is there to be read: a regular file. An entry
// of zeros (its bytes never reached the disk) names the day folder itself,
// which is not.
bool recording_exists(const char* path);
// "<day folder><file name>" of an entry. False when it does not fit.
bool entry_file_path(char* out, size_t size, const char* day_folder,
                     const RecordIndexEntry& entry);
// Size of a file in bytes, 0 when it cannot be told.
uint32_t file_size_bytes(const char* path);

#include "store/record_container.h"

#include <cerrno>
#include <cstring>

#include "platform/base/files.h"
#include "store/day_index_repair.h"
#include "store/time_and_folders.h"

namespace {

// Seconds a new file's name may move on past its clock reading before the
// search for a free name gives up (a folder cannot hold more files a day).
constexpr uint32_t kNameSearchLimit = 100000;

bool path_of(char* out, const char* folder, const char* name) {
  size_t folder_length = std::strlen(folder), name_length = std::strlen(name);
  if (folder_length + name_length >= kRecordPathSize) return false;
  std::memcpy(out, folder, folder_length);
  std::memcpy(out + folder_length, name, name_length + 1);
  return true;
}

// Opens (or creates) the day's index and notes where the new entry goes.
// An index whose length is not a whole number of entries lost the tail of
// an entry in a crash: the new entry is written over that tail, so the day
// becomes readable again, and the entry before it is not replaced.
int open_day_index(OpenRecordFile* c, const char* day_folder) {
  char path[kRecordPathSize];
  if (!path_of(path, day_folder, kDayIndexName)) return -1;
  FILE* index = PathFileExistsA(path) ? platform::fopen_shared(path, "r+b")
                                      : platform::fopen_shared(path, "w+b");
  if (!index) return -1;
  // Every access is a whole entry at a known place: no buffer to fill or
  // flush around the seeks.
  std::setvbuf(index, nullptr, _IONBF, 0);
  std::fseek(index, 0, SEEK_END);
  long length = std::ftell(index);
  if (length < 0) length = 0;
  uint64_t whole = uint64_t(length) - uint64_t(length) % kRecordIndexEntrySize;
  c->index_file = index;
  c->append_offset = uint32_t(whole);
  c->has_previous = false;
  if (whole >= kRecordIndexEntrySize && uint64_t(length) == whole) {
    std::fseek(index, long(whole - kRecordIndexEntrySize), SEEK_SET);
    if (std::fread(&c->previous, kRecordIndexEntrySize, 1, index) == 1) {
      c->previous.file_name[sizeof(c->previous.file_name) - 1] = '\0';
      c->has_previous = true;
    }
  }
  return 0;
}

void make_file_name(uint32_t seconds_of_day, char* name) {
  char stem[kHhmmssTextSize];
  hhmmss_text_of(seconds_of_day, stem);
  std::snprintf(name, sizeof(RecordIndexEntry::file_name), "%s.mda", stem);
}

// Picks the new file's name and its entry's place. A file begun in the same
// second as the previous one replaces it (its entry and its frames); any
// other existing recording of that name - the clock was set back - is never
// touched: the name moves on one second at a time until it is free.
bool choose_file_name(RecordFileWriter* w, const char* day_folder, uint32_t seconds_of_day) {
  OpenRecordFile& c = w->current;
  char name[sizeof(RecordIndexEntry::file_name)];
  make_file_name(seconds_of_day, name);
  c.entry_offset = c.append_offset;
  if (c.has_previous && !w->keep_previous_file && std::strcmp(c.previous.file_name, name) == 0) {
    c.entry_offset -= kRecordIndexEntrySize;
  } else {
    char path[kRecordPathSize];
    for (uint32_t step = 0;; ++step) {
      if (!path_of(path, day_folder, name)) return false;
      if (!PathFileExistsA(path)) break;
      if (step == kNameSearchLimit) return false;
      make_file_name(seconds_of_day + step + 1, name);
    }
  }
  std::memset(c.entry.file_name, 0, sizeof(c.entry.file_name));
  std::memcpy(c.entry.file_name, name, std::strlen(name));
  return true;
}

void start_header(RecordFileWriter* w) {
  RecordFileHeader& h = w->header;
  h = RecordFileHeader{};
  h.magic = kRecordMagic;
  h.version = kRecordVersion;
  h.index_capacity = kFrameIndexCapacity;
  h.index_offset = kFrameIndexOffset;
  h.index_area = kFrameIndexArea;
  OpenRecordFile& c = w->current;
  c.next_data_offset = kFrameDataOffset;
  c.pending_count = 0;
  c.buffer_offset = kFrameDataOffset;
  c.buffer_used = 0;
}

// The first failure of an episode is logged; the rest of it is quiet.
// Every failure loses frames.
void note_failure(RecordFileWriter* w, const char* what, const char* path) {
  int error = errno;
  record_file_frames_lost(w);
  if (w->failure.begin())
    std::printf("channel %d: recording stopped: %s %s failed (%s); a new file is tried at most "
                "once a second\n",
                w->channel, what, path, error ? std::strerror(error) : "short write");
}

void close_stream(FILE*& stream) {
  if (stream) std::fclose(stream);
  stream = nullptr;
}

void forget_files(RecordFileWriter* w) {
  std::memset(&w->current, 0, sizeof(w->current));
  std::memset(&w->header, 0, sizeof(w->header));
}

// Writes the gathered frame bytes at their own offset.
bool flush_frames(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  if (c.buffer_used == 0) return true;
  errno = 0;
  bool ok = platform::write_at(c.data_file, c.buffer_offset, w->frame_buffer, c.buffer_used);
  c.buffer_offset += c.buffer_used;
  c.buffer_used = 0;
  return ok;
}

// Puts a frame's bytes at next_data_offset: into the buffer when they fit
// behind what it holds, else straight to the file. False when a write
// failed.
bool place_frame_bytes(RecordFileWriter* w, const uint8_t* data, uint32_t length) {
  OpenRecordFile& c = w->current;
  bool follows = c.buffer_offset + c.buffer_used == c.next_data_offset;
  if (!follows || c.buffer_used + length > kFrameBufferSize) {
    if (!flush_frames(w)) return false;
    c.buffer_offset = c.next_data_offset;
  }
  if (length >= kFrameBufferSize) {
    errno = 0;
    bool ok = platform::write_at(c.data_file, c.next_data_offset, data, length);
    c.buffer_offset = c.next_data_offset + length;
    return ok;
  }
  if (length) std::memcpy(w->frame_buffer + c.buffer_used, data, length);
  c.buffer_used += length;
  return true;
}

// Writes the pending frames' bytes and entries, then the header that
// counts them. The in-memory header changes only once it is on disk.
bool sync_frames(RecordFileWriter* w, bool to_medium) {
  OpenRecordFile& c = w->current;
  if (!flush_frames(w)) return false;
  if (c.pending_count) {
    uint64_t first = uint64_t(w->header.index_offset) +
                     uint64_t(w->header.frame_count) * kFrameIndexEntrySize;
    errno = 0;
    if (!platform::write_at(c.data_file, first, c.pending,
                            c.pending_count * sizeof(FrameIndexEntry)))
      return false;
  }
  // On a power cut the entries must already be there when the header is.
  if (to_medium && !platform::sync_data(c.data_file)) return false;
  RecordFileHeader counted = w->header;
  counted.frame_count += c.pending_count;
  counted.index_bytes += c.pending_count * kFrameIndexEntrySize;
  errno = 0;
  if (!platform::write_at(c.data_file, 0, &counted, sizeof(counted))) return false;
  w->header = counted;
  c.pending_count = 0;
  return !to_medium || platform::sync_data(c.data_file);
}

bool sync_entry(RecordFileWriter* w, bool to_medium) {
  OpenRecordFile& c = w->current;
  errno = 0;
  if (!platform::write_at(c.index_file, c.entry_offset, &c.entry, sizeof(c.entry))) return false;
  c.synced_duration_ms = c.entry.duration_ms;
  return !to_medium || platform::sync_data(c.index_file);
}

// A file that ends with no frame counted holds nothing to play: it is
// deleted, and its entry, the index's last, is cut off. Only a file this
// writer made is deleted (a failed creation may have left the previous
// recording of the same name in place).
void drop_if_empty(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  if (w->header.frame_count != 0 || !c.index_file) return;
  const bool made = c.data_file != nullptr;
  close_stream(c.data_file);
  const bool gone = made ? DeleteFileA(c.path) != 0 : !PathFileExistsA(c.path);
  if (!gone) return;
  if (std::fseek(c.index_file, 0, SEEK_END) != 0) return;
  const long length = std::ftell(c.index_file);
  if (length == long(c.entry_offset) + long(kRecordIndexEntrySize))
    platform::truncate_at(c.index_file, c.entry_offset);
}

// Closes both files after a failure, as far as their last good
// synchronisation: the unsynchronised frames are dropped, and the header and
// the day index entry are written once more with what is on disk (a torn
// write of either is thereby mended where the disk allows).
void close_at_last_sync(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  if (c.data_file) {
    platform::write_at(c.data_file, 0, &w->header, sizeof(w->header));
    platform::sync_data(c.data_file);
  }
  if (c.index_file) {
    c.entry.duration_ms = c.synced_duration_ms;
    platform::write_at(c.index_file, c.entry_offset, &c.entry, sizeof(c.entry));
    platform::sync_data(c.index_file);
  }
  drop_if_empty(w);
  close_stream(c.index_file);
  close_stream(c.data_file);
  forget_files(w);
  w->keep_previous_file = true;
}

// False for a video frame that refers to pictures a failure lost; a key
// frame mends its stream's chain (a failure to store it breaks it again).
bool decodable_after_failures(RecordFileWriter* w, int stream, int frame_type) {
  if (stream != kStreamMain && stream != kStreamSub) return true;
  if (frame_type == kFrameKey) w->picture_chain_broken[stream] = false;
  return !w->picture_chain_broken[stream];
}

void fail_open_file(RecordFileWriter* w, const char* what, const platform::LocalTime& now) {
  char path[kRecordPathSize];
  std::memcpy(path, w->current.path, sizeof(path));
  note_failure(w, what, path);
  close_at_last_sync(w);
  w->failed_at_ms = now.epoch_ms;
}

// Appends or rewrites the new file's entry in the day index. A torn append
// is cut off again, so the index stays a whole number of entries.
bool write_new_entry(OpenRecordFile& c) {
  errno = 0;
  if (platform::write_at(c.index_file, c.entry_offset, &c.entry, sizeof(c.entry))) return true;
  int error = errno;
  if (c.entry_offset == c.append_offset) platform::truncate_at(c.index_file, c.append_offset);
  errno = error;
  return false;
}

// Before anything is appended to a day index, the day folder is mended (a
// torn last entry, recordings the index lost, empty recordings); the first
// time, the newest earlier day folder too, where a crash on an earlier day
// left its damage.
void mend_day_folders(RecordFileWriter* w, const char* record_root, const char* today,
                      const char* day_folder) {
  if (!w->earlier_day_mended) {
    w->earlier_day_mended = true;
    repair_latest_earlier_day(record_root, w->channel, today);
  }
  if (PathIsDirectoryA(day_folder)) repair_day_folder(day_folder);
}

}  // namespace

void record_writer_init(RecordFileWriter* writer, int channel) {
  writer->channel = channel;
  writer->max_frames = kFrameIndexCapacity;
  writer->max_data_end = kFrameDataEnd;
}

void record_file_frames_lost(RecordFileWriter* w) {
  w->picture_chain_broken[kStreamMain] = w->picture_chain_broken[kStreamSub] = true;
}

bool record_file_may_open(const RecordFileWriter* w, const platform::LocalTime& now) {
  if (!w->failure.active()) return true;
  int64_t since = now.epoch_ms - w->failed_at_ms;
  return since >= kRetryAfterFailureMs || since <= -kRetryAfterFailureMs;
}

int record_file_open(RecordFileWriter* w, const char* record_root, const platform::LocalTime& now) {
  OpenRecordFile& c = w->current;
  if (c.data_file) return 0;
  char date[kDateTextSize];
  date_text_of(now, date);
  // A retry after a failed .mda creation that runs into the next day starts
  // over in the new day's folder.
  if (c.index_file && std::strcmp(c.day, date) != 0) record_file_close(w);

  char day_folder[kRecordPathSize];
  int n = std::snprintf(day_folder, sizeof(day_folder), "%s/chl%d/%s/", record_root, w->channel,
                        date);
  if (n < 0 || size_t(n) >= sizeof(day_folder)) return -1;
  if (!c.index_file) {
    mend_day_folders(w, record_root, date, day_folder);
    errno = 0;
    if (!PathIsDirectoryA(day_folder) && make_dirs(day_folder) != 0 && !w->failure.active())
      std::printf("creat dir %s error !!!\n", day_folder);
    if (open_day_index(&c, day_folder) != 0) {
      w->failed_at_ms = now.epoch_ms;
      note_failure(w, "opening the day index in", day_folder);
      return -1;
    }
    std::memcpy(c.day, date, sizeof(c.day));
  }

  uint32_t seconds = uint32_t(now.hour * 3600 + now.minute * 60 + now.second);
  c.entry = RecordIndexEntry{};
  c.entry.start_ms = now.ms_of_day();
  c.synced_duration_ms = 0;
  if (!choose_file_name(w, day_folder, seconds)) {
    errno = EEXIST;
    note_failure(w, "finding a free name in", day_folder);
    w->failed_at_ms = now.epoch_ms;
    return -1;
  }
  path_of(c.path, day_folder, c.entry.file_name);
  if (!write_new_entry(c)) {
    note_failure(w, "writing the day index entry of", c.path);
    close_stream(c.index_file);
    forget_files(w);
    w->failed_at_ms = now.epoch_ms;
    return -1;
  }

  // Write-only: the recorder never reads its own frames back.
  c.data_file = platform::fopen_shared(c.path, "wb");
  start_header(w);
  if (!c.data_file) {
    note_failure(w, "creating", c.path);
    w->failed_at_ms = now.epoch_ms;
    return -1;
  }
  // Every write is positioned and checked; the stream only holds the lock.
  std::setvbuf(c.data_file, nullptr, _IONBF, 0);
  errno = 0;
  if (!platform::write_at(c.data_file, 0, &w->header, sizeof(w->header))) {
    // Nothing of it is worth keeping: the next try rewrites the same entry.
    note_failure(w, "writing the header of", c.path);
    close_stream(c.data_file);
    DeleteFileA(c.path);
    w->failed_at_ms = now.epoch_ms;
    return -1;
  }
  std::printf("channel is %d, creat recordfile  %s !!!\n", w->channel, c.path);
  c.last_sync_ms = now.ms_of_day();
  w->keep_previous_file = false;
  return 0;
}

bool record_file_is_open(const RecordFileWriter* w) { return w->current.data_file != nullptr; }

uint32_t record_file_frame_count(const RecordFileWriter* w) {
  return w->header.frame_count + w->current.pending_count;
}

bool record_file_has_room(const RecordFileWriter* w, uint32_t length) {
  return record_file_frame_count(w) < w->max_frames &&
         uint64_t(w->current.next_data_offset) + length <= w->max_data_end;
}

void record_file_write(RecordFileWriter* w, int stream, int frame_type, const uint8_t* data,
                       uint32_t length, uint32_t time_ms, const platform::LocalTime& now) {
  OpenRecordFile& c = w->current;
  if (!c.data_file) return;
  const uint32_t now_ms = now.ms_of_day();
  if (record_file_day_over(w, now)) {
    record_file_close(w);
    return;
  }
  if (!decodable_after_failures(w, stream, frame_type)) return;
  if (c.pending_count == kSyncEveryFrames && !record_file_sync(w)) {
    fail_open_file(w, "writing", now);
    return;
  }
  if (!place_frame_bytes(w, data, length)) {
    fail_open_file(w, "writing", now);
    return;
  }
  FrameIndexEntry& e = c.pending[c.pending_count++];
  e = FrameIndexEntry{};
  e.data_offset = c.next_data_offset;
  e.length = length;
  e.time_ms = time_ms;
  e.stream = uint8_t(stream);
  e.frame_type = uint8_t(frame_type);
  c.next_data_offset += length;
  c.entry.duration_ms = now_ms - c.entry.start_ms;

  if (c.pending_count == kSyncEveryFrames || now_ms - c.last_sync_ms >= kSyncEveryMs) {
    if (!record_file_sync(w)) {
      fail_open_file(w, "writing", now);
      return;
    }
    c.last_sync_ms = now_ms;
  }
  if (stream == kStreamMain || stream == kStreamSub) c.holds_stream[stream] = true;
  if (record_file_frame_count(w) >= w->max_frames) {
    record_file_close(w);
    w->keep_previous_file = true;
  }
}

bool record_file_day_over(const RecordFileWriter* w, const platform::LocalTime& now) {
  if (!record_file_is_open(w)) return false;
  // Frame times are ms of the day, so only the date tells a clock set back
  // across midnight, or moved on to a later day at a later hour, from one
  // that merely went on.
  char date[kDateTextSize];
  date_text_of(now, date);
  return std::strcmp(date, w->current.day) != 0 || now.ms_of_day() < w->current.entry.start_ms;
}

bool record_file_span_reached(const RecordFileWriter* w, const platform::LocalTime& now) {
  const uint32_t now_ms = now.ms_of_day(), start_ms = w->current.entry.start_ms;
  return record_file_is_open(w) && now_ms >= start_ms && now_ms - start_ms >= kRecordFileSpanMs;
}

bool record_file_holds_stream(const RecordFileWriter* w, int stream) {
  return record_file_is_open(w) && (stream == kStreamMain || stream == kStreamSub) &&
         w->current.holds_stream[stream];
}

bool record_file_hand_over(RecordFileWriter* from, RecordFileWriter* to) {
  if (!record_file_is_open(from)) return false;
  if (!record_file_sync(from)) {
    record_file_close(from);
    return false;
  }
  // Synchronised, the file has no bytes waiting in the frame buffer.
  to->current = from->current;
  to->header = from->header;
  to->channel = from->channel;
  to->max_frames = from->max_frames;
  to->max_data_end = from->max_data_end;
  to->failure = FailureEpisode{};
  to->picture_chain_broken[kStreamMain] = from->picture_chain_broken[kStreamMain];
  to->picture_chain_broken[kStreamSub] = from->picture_chain_broken[kStreamSub];
  forget_files(from);
  from->keep_previous_file = true;
  return true;
}

bool record_file_sync(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  if (c.data_file && !sync_frames(w, false)) return false;
  if (c.index_file && !sync_entry(w, false)) return false;
  if (c.data_file && w->failure.end())
    std::printf("channel %d: recording goes on in %s\n", w->channel, c.path);
  return true;
}

void record_file_close(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  bool ok = true;
  if (c.data_file) ok = sync_frames(w, true);
  if (ok && c.index_file) ok = sync_entry(w, true);
  if (!ok) {
    char path[kRecordPathSize];
    std::memcpy(path, c.path, sizeof(path));
    note_failure(w, "closing", path);
    close_at_last_sync(w);
    w->failed_at_ms = platform::local_now().epoch_ms;
    return;
  }
  drop_if_empty(w);
  if (c.data_file && w->failure.end())
    std::printf("channel %d: recording goes on in %s\n", w->channel, c.path);
  close_stream(c.index_file);
  close_stream(c.data_file);
  forget_files(w);
}

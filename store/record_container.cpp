#include "store/record_container.h"

#include <cstring>

#include "platform/base/files.h"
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
  w->current.next_index_offset = kFrameIndexOffset;
  w->current.next_data_offset = kFrameDataOffset;
  w->current.pending_count = 0;
}

}  // namespace

void record_writer_init(RecordFileWriter* writer) {
  writer->max_frames = kFrameIndexCapacity;
  writer->max_data_end = kFrameDataEnd;
}

int record_file_open(RecordFileWriter* w, int channel, const char* record_root,
                     const platform::LocalTime& now) {
  OpenRecordFile& c = w->current;
  if (c.data_file) return 0;
  char date[kDateTextSize];
  date_text_of(now, date);
  // A retry after a failed .mda creation that runs into the next day starts
  // over in the new day's folder.
  if (c.index_file && std::strcmp(c.day, date) != 0) record_file_close(w);

  char day_folder[kRecordPathSize];
  int n = std::snprintf(day_folder, sizeof(day_folder), "%s/chl%d/%s/", record_root, channel, date);
  if (n < 0 || size_t(n) >= sizeof(day_folder)) return -1;
  if (!c.index_file) {
    if (!PathIsDirectoryA(day_folder) && make_dirs(day_folder) != 0)
      std::printf("creat dir %s error !!!\n", day_folder);
    if (open_day_index(&c, day_folder) != 0) return -1;
    std::memcpy(c.day, date, sizeof(c.day));
  }

  uint32_t seconds = uint32_t(now.hour * 3600 + now.minute * 60 + now.second);
  c.entry = RecordIndexEntry{};
  c.entry.start_ms = now.ms_of_day();
  if (!choose_file_name(w, day_folder, seconds)) return 0;
  platform::write_at(c.index_file, c.entry_offset, &c.entry, sizeof(c.entry));

  char path[kRecordPathSize];
  path_of(path, day_folder, c.entry.file_name);
  // Write-only: the recorder never reads its own frames back, and a stream
  // that may read refills its buffer from the file after every seek.
  c.data_file = platform::fopen_shared(path, "wb");
  std::printf("channel is %d, creat recordfile  %s !!!\n", channel, path);
  start_header(w);
  if (!c.data_file) return 0;
  std::setvbuf(c.data_file, w->stream_buffer, _IOFBF, sizeof(w->stream_buffer));
  w->keep_previous_file = false;
  platform::write_at(c.data_file, 0, &w->header, sizeof(w->header));
  std::fseek(c.data_file, long(kFrameDataOffset), SEEK_SET);
  return 0;
}

bool record_file_is_open(const RecordFileWriter* w) { return w->current.data_file != nullptr; }

bool record_file_has_room(const RecordFileWriter* w, uint32_t length) {
  return w->header.frame_count < w->max_frames &&
         uint64_t(w->current.next_data_offset) + length <= w->max_data_end;
}

void record_file_write(RecordFileWriter* w, int stream, int frame_type, const uint8_t* data,
                       uint32_t length, uint32_t time_ms, uint32_t now_ms) {
  OpenRecordFile& c = w->current;
  if (!c.data_file) return;
  if (now_ms < c.entry.start_ms) {
    record_file_close(w);
    return;
  }
  if (c.pending_count == kSyncEveryFrames) record_file_sync(w);
  c.entry.duration_ms = now_ms - c.entry.start_ms;
  w->header.frame_count += 1;

  FrameIndexEntry& e = c.pending[c.pending_count++];
  e = FrameIndexEntry{};
  e.data_offset = c.next_data_offset;
  e.length = length;
  e.time_ms = time_ms;
  e.stream = uint8_t(stream);
  e.frame_type = uint8_t(frame_type);
  c.next_index_offset += kFrameIndexEntrySize;
  w->header.index_bytes += kFrameIndexEntrySize;

  if (length) std::fwrite(data, 1, length, c.data_file);
  c.next_data_offset += length;

  if (w->header.frame_count % kSyncEveryFrames == 0) record_file_sync(w);
  if (c.entry.duration_ms >= kRecordFileSpanMs) {
    record_file_close(w);
  } else if (w->header.frame_count >= w->max_frames) {
    record_file_close(w);
    w->keep_previous_file = true;
  }
}

void record_file_sync(RecordFileWriter* w) {
  OpenRecordFile& c = w->current;
  if (c.data_file) {
    // Frame bytes first, then their index entries, then the header that
    // makes them count: a reader never sees an entry before its frame.
    // The frames go on through the stream; the records are written in
    // place beside it.
    std::fflush(c.data_file);
    if (c.pending_count) {
      uint32_t first = c.next_index_offset - c.pending_count * kFrameIndexEntrySize;
      platform::write_at(c.data_file, first, c.pending, c.pending_count * sizeof(FrameIndexEntry));
      c.pending_count = 0;
    }
    platform::write_at(c.data_file, 0, &w->header, sizeof(w->header));
  }
  if (c.index_file) platform::write_at(c.index_file, c.entry_offset, &c.entry, sizeof(c.entry));
}

void record_file_close(RecordFileWriter* w) {
  record_file_sync(w);
  OpenRecordFile& c = w->current;
  if (c.index_file) std::fclose(c.index_file);
  if (c.data_file) std::fclose(c.data_file);
  std::memset(&w->current, 0, sizeof(w->current));
  std::memset(&w->header, 0, sizeof(w->header));
}

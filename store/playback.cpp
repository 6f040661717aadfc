#include "store/playback.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "store/recorder.h"

namespace {

constexpr uint32_t kNoFrame = UINT32_MAX;

PlaybackHandle* new_handle(const char* record_root, int channel, int by_time, int stream_select,
                           int audio_on) {
  if (std::strlen(record_root) >= sizeof(PlaybackHandle::root)) return nullptr;
  auto* h = static_cast<PlaybackHandle*>(std::calloc(1, sizeof(PlaybackHandle)));
  if (!h) return nullptr;
  std::strcpy(h->root, record_root);
  h->channel = channel;
  h->by_time = by_time;
  h->stream_select = stream_select;
  h->audio_on = audio_on;
  return h;
}

void close_file(PlaybackFile* f) {
  if (f->file) std::fclose(f->file);
  f->file = nullptr;
  f->file_header = RecordFileHeader{};
  f->cursor = 0;
  f->readable_frames = 0;
  f->file_size = 0;
  f->batch_count = 0;
  f->window_length = 0;
}

// Opens a recording for reading. A header that cannot be read whole leaves
// the file with no frames: it ends at once. The size is taken after the
// header, and the recorder brings a frame's bytes to disk before the header
// that counts it, so every counted frame of an undamaged file lies inside.
bool open_file(PlaybackFile* f, const char* path) {
  close_file(f);
  FILE* file = platform::fopen_shared(path, "rb");
  if (!file) return false;
  f->file = file;
  // The handle reads in blocks of its own; a stream buffer would only copy
  // them once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (std::fread(&f->file_header, sizeof(f->file_header), 1, file) != 1)
    f->file_header = RecordFileHeader{};
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  f->file_size = size < 0 ? 0 : uint64_t(size);
  // A count beyond the index area would read frame bytes as entries.
  f->readable_frames = std::min(f->file_header.frame_count, kFrameIndexCapacity);
  return true;
}

bool open_entry_file(PlaybackHandle* h, int32_t index, PlaybackFile* f) {
  char path[kRecordPathSize];
  return entry_file_path(path, sizeof(path), h->day_folder, h->entries[index]) && open_file(f, path);
}

// The next entry's file begins before the current one's last frame (and
// not before its first: a clock set back makes a later file hold earlier
// times, which are not merged).
bool next_entry_overlaps(const PlaybackHandle* h) {
  const int32_t next = h->current_entry + 1;
  if (!h->by_time || next >= h->entry_count) return false;
  const RecordIndexEntry& current = h->entries[h->current_entry];
  const uint32_t begins = h->entries[next].start_ms;
  return current.start_ms <= begins && begins <= record_index_entry_end(current);
}

// Opens the following file when the next entry overlaps the current one;
// one that cannot be opened is left to the move to it.
void open_following(PlaybackHandle* h) {
  close_file(&h->following);
  if (next_entry_overlaps(h) && !open_entry_file(h, h->current_entry + 1, &h->following))
    close_file(&h->following);
}

bool open_entry(PlaybackHandle* h, int32_t index) {
  h->current_entry = index;
  if (!open_entry_file(h, index, &h->current)) {
    // The playback ends here: no file, and every read reports the end.
    close_file(&h->current);
    close_file(&h->following);
    return false;
  }
  open_following(h);
  return true;
}

// The current file is read to its end: the next entry's becomes current,
// the following one as it has been read so far. False when there is none.
bool move_to_next_entry(PlaybackHandle* h) {
  if (!h->by_time || h->current_entry + 1 >= h->entry_count) return false;
  if (!h->following.file) return open_entry(h, h->current_entry + 1);
  std::swap(h->current, h->following);
  h->current_entry += 1;
  open_following(h);
  return true;
}

// The file ends before frame `index`: the rest of it is damaged.
void end_file_at(PlaybackFile* f, uint32_t index) {
  if (index < f->readable_frames) f->readable_frames = index;
  f->batch_count = 0;
}

// An entry the recorder could have written: a frame with bytes, in the data
// area, inside the file. A power cut can leave a header that counts entries
// which never reached the disk (zeros), and a damaged file anything at all:
// such an entry ends the file as a cut-off file ends.
bool entry_is_sound(const FrameIndexEntry& e, uint64_t file_size) {
  return e.length > 0 && e.data_offset >= kFrameDataOffset &&
         uint64_t(e.data_offset) + e.length <= file_size;
}

bool fill_batch(PlaybackFile* f, uint32_t index) {
  uint32_t wanted = f->readable_frames - index;
  if (wanted > kFrameIndexBatch) wanted = kFrameIndexBatch;
  uint64_t offset = uint64_t(f->file_header.index_offset) + uint64_t(index) * kFrameIndexEntrySize;
  const size_t got =
      platform::read_at(f->file, offset, f->batch, size_t(wanted) * kFrameIndexEntrySize) /
      kFrameIndexEntrySize;
  f->batch_first = index;
  f->batch_count = uint32_t(got);
  return got > 0;
}

// Frame index entry `index` of the file, or false when the file ends
// before it (or at it, for a damaged entry).
bool frame_entry(PlaybackFile* f, uint32_t index, FrameIndexEntry* out) {
  if (!f->file || index >= f->readable_frames) return false;
  if (index < f->batch_first || index - f->batch_first >= f->batch_count) {
    if (!fill_batch(f, index)) {
      end_file_at(f, index);
      return false;
    }
  }
  const FrameIndexEntry& e = f->batch[index - f->batch_first];
  if (!entry_is_sound(e, f->file_size)) {
    end_file_at(f, index);
    return false;
  }
  *out = e;
  return true;
}

// Copies a frame's bytes into `buffer`; false when the file is shorter.
// frame_entry has checked that they lie inside the file as it was opened.
bool read_frame_bytes(PlaybackFile* f, const FrameIndexEntry& e, uint8_t* buffer) {
  if (e.length == 0) return true;
  uint64_t at = e.data_offset;
  const uint64_t end = at + e.length;
  const uint64_t window_end = f->window_offset + f->window_length;
  if (f->window_length && at >= f->window_offset && end <= window_end) {
    std::memcpy(buffer, f->window + (at - f->window_offset), e.length);
    return true;
  }
  // Positioned reads: one system call per window, none to move the stream.
  if (e.length >= kFrameReadWindow)
    return platform::read_at(f->file, at, buffer, e.length) == e.length;
  // A frame that begins in the window takes its first bytes from there and
  // the window moves on to the bytes after it, so that reading straight
  // through the file reads every byte once.
  size_t copied = 0;
  if (f->window_length && at >= f->window_offset && at < window_end) {
    copied = size_t(window_end - at);
    std::memcpy(buffer, f->window + (at - f->window_offset), copied);
    at = window_end;
  }
  uint64_t wanted = f->file_size - at;
  if (wanted > kFrameReadWindow) wanted = kFrameReadWindow;
  f->window_offset = at;
  f->window_length = uint32_t(platform::read_at(f->file, at, f->window, size_t(wanted)));
  if (f->window_length < end - at) return false;
  std::memcpy(buffer + copied, f->window, size_t(end - at));
  return true;
}

bool passes_filter(const PlaybackHandle* h, const FrameIndexEntry& e) {
  if (h->stream_select == kStreamMain && e.stream == kStreamSub) return false;
  if (h->stream_select == kStreamSub && e.stream == kStreamMain) return false;
  if (h->audio_on == 0 && e.frame_type == kFrameAudio) return false;
  return true;
}

// Moves the file's cursor to its next frame that passes the filter. False
// at the file's end (or where its damage begins).
bool next_frame_in(const PlaybackHandle* h, PlaybackFile* f, FrameIndexEntry* out) {
  for (; frame_entry(f, f->cursor, out); f->cursor += 1)
    if (passes_filter(h, *out)) return true;
  return false;
}

// Of two files' next frames, the earlier; of two stamped alike, a key
// frame, so that a seek's key frame comes before the sound of its moment.
bool goes_first(const FrameIndexEntry& a, const FrameIndexEntry& b) {
  if (a.time_ms != b.time_ms) return a.time_ms < b.time_ms;
  return a.frame_type == kFrameKey && b.frame_type != kFrameKey;
}

// Moves to the next frame that passes the filter, into the following files
// when opened by time, and leaves the cursor of the file it lies in on it
// (reading_file). Through an overlap it is the one of the two files' next
// frames that goes first. False at the end.
bool next_frame(PlaybackHandle* h, FrameIndexEntry* out) {
  if (h->by_time && h->entry_count == 0) return false;
  for (;;) {
    if (!h->current.file) return false;
    if (!next_frame_in(h, &h->current, out)) {
      if (!move_to_next_entry(h)) return false;
      continue;
    }
    FrameIndexEntry following;
    h->next_in_following = next_frame_in(h, &h->following, &following) && goes_first(following, *out);
    if (h->next_in_following) *out = following;
    return true;
  }
}

// The file of the frame next_frame found.
PlaybackFile* reading_file(PlaybackHandle* h) {
  return h->next_in_following ? &h->following : &h->current;
}

// Leaves the cursor on the first key frame, reading on into the following
// files; false when there is none.
bool position_on_first_key_frame(PlaybackHandle* h) {
  FrameIndexEntry e;
  while (next_frame(h, &e)) {
    if (e.frame_type == kFrameKey) return true;
    reading_file(h)->cursor += 1;
  }
  return false;
}

// Index of the file's first key frame of the selected stream stamped at or
// after `time_ms`, or kNoFrame.
uint32_t key_frame_at_or_after(const PlaybackHandle* h, PlaybackFile* f, uint32_t time_ms) {
  FrameIndexEntry e;
  for (uint32_t i = 0; frame_entry(f, i, &e); ++i) {
    if (e.frame_type == kFrameKey && e.stream == uint32_t(h->stream_select) && e.time_ms >= time_ms)
      return i;
  }
  return kNoFrame;
}

uint32_t first_frame_at_or_after(PlaybackFile* f, uint32_t time_ms) {
  FrameIndexEntry e;
  uint32_t i = 0;
  while (frame_entry(f, i, &e) && e.time_ms < time_ms) ++i;
  return i;
}

// Positions on the open file's first key frame of the selected stream
// stamped at or after `time_ms`. Through an overlap, when the open file
// holds none, the following file's is taken; the other file then goes on
// from its frames stamped at or after the key frame. With no such key frame
// the open file is read to its end, and reading goes on with the next file
// from its start.
void seek_in_open_files(PlaybackHandle* h, uint32_t time_ms) {
  PlaybackFile* holder = &h->current;
  PlaybackFile* other = &h->following;
  uint32_t key = key_frame_at_or_after(h, holder, time_ms);
  if (key == kNoFrame && other->file) {
    std::swap(holder, other);
    key = key_frame_at_or_after(h, holder, time_ms);
  }
  FrameIndexEntry e;
  if (key == kNoFrame || !frame_entry(holder, key, &e)) {
    h->current.cursor = h->current.file_header.frame_count;
    h->following.cursor = 0;
    return;
  }
  holder->cursor = key;
  other->cursor = first_frame_at_or_after(other, e.time_ms);
}

// The entry a seek to `t` goes to: the one whose file holds that time, else
// the first that does not end before it; -1 when all end before it. The
// entries lie in the order their files were begun, which is the order of
// their times until the clock is set back: then a later entry may hold an
// earlier time, and the first entry not ending before it is the wrong file.
int32_t entry_for_seek(const PlaybackHandle* h, uint32_t t) {
  for (int32_t i = 0; i < h->entry_count; ++i)
    if (h->entries[i].start_ms < t && t <= record_index_entry_end(h->entries[i])) return i;
  for (int32_t i = 0; i < h->entry_count; ++i)
    if (record_index_entry_end(h->entries[i]) >= t) return i;
  return -1;
}

void seek_by_time(PlaybackHandle* h, uint32_t t) {
  if (h->entry_count == 0) return;
  int32_t i = entry_for_seek(h, t);
  if (i < 0) {
    if (open_entry(h, h->entry_count - 1)) h->current.cursor = h->current.file_header.frame_count;
    return;
  }
  if (open_entry(h, i)) seek_in_open_files(h, t <= h->entries[i].start_ms ? 0 : t);
}

void fill_spans(PlaybackHandle* h) {
  SpanList& out = h->spans;
  out.reserved0 = 0;
  out.count = 0;
  uint32_t a = h->time_request.start_ms, b = h->time_request.end_ms;
  int32_t nodes = 0;
  SpanNode* list = playback_day_spans(h, &nodes);
  std::printf("validCount is %d \n", nodes);
  for (SpanNode* n = list; n; n = n->next) {
    std::printf("starttime %d  endtime is %d\n", int(n->start_ms), int(n->end_ms));
    if (out.count >= kMaxSpans) continue;
    if (n->end_ms <= a || n->start_ms >= b) continue;
    SpanPair& span = out.spans[out.count++];
    if (n->start_ms < a && a < n->end_ms)
      span = SpanPair{a, n->end_ms};
    else if (n->start_ms < b && b < n->end_ms)
      span = SpanPair{n->start_ms, b};
    else
      span = SpanPair{n->start_ms, n->end_ms};
  }
  record_spans_free(list);
}

bool entry_taken(const RecordIndexEntry& entry, uint32_t a, uint32_t b) {
  uint32_t s = entry.start_ms, e = record_index_entry_end(entry);
  bool inside = s >= a && e <= b;
  bool covering = s <= a && e >= b;
  return inside || covering;
}

// The files of the request's day that the window takes, into the handle.
void take_entries(PlaybackHandle* h, const std::vector<RecordIndexEntry>& entries) {
  const PlaybackTimeRequest& q = h->time_request;
  char path[kRecordPathSize];
  for (const RecordIndexEntry& entry : entries) {
    bool named = entry_file_path(path, sizeof(path), h->day_folder, entry);
    if (!named || !recording_exists(path)) {
      std::printf("PlaybackOpenByTime file %s is not exsit !!!\n", named ? path : h->day_folder);
      continue;
    }
    if (!entry_taken(entry, q.start_ms, q.end_ms)) continue;
    std::printf("scan file name is %s date :%04d-%02d-%02d\n",
                std::string(entry.file_name, strnlen(entry.file_name, sizeof(entry.file_name)))
                    .c_str(),
                q.year, q.month, q.day);
    if (uint32_t(h->entry_count) < kMaxPlaybackEntries) h->entries[h->entry_count++] = entry;
  }
}

const DayIndexMessages kOpenByTimeMessages = {
    nullptr,
    nullptr,
    "PlaybackOpenByTime Can\x60t open file!!!\n",
    "PlaybackOpenByTime filelen is error!!!\n",
};

}  // namespace

// ---- opening --------------------------------------------------------------

PlaybackHandle* playback_open_file_below(const char* record_root, int channel,
                                         const RecordFileInfo* file, int stream_select,
                                         int audio_on) {
  if (!record_root || !file) return nullptr;
  char folder[kRecordPathSize], path[kRecordPathSize];
  std::string name(file->name, strnlen(file->name, sizeof(file->name)));
  if (!day_folder_path(folder, sizeof(folder), record_root, channel, file->year, file->month,
                       file->day))
    return nullptr;
  int n = std::snprintf(path, sizeof(path), "%s%s", folder, name.c_str());
  if (n < 0 || size_t(n) >= sizeof(path) || !recording_exists(path)) return nullptr;

  PlaybackHandle* h = new_handle(record_root, channel, 0, stream_select, audio_on);
  if (!h) return nullptr;
  std::memcpy(h->day_folder, folder, sizeof(folder));
  if (!open_file(&h->current, path) || !position_on_first_key_frame(h)) {
    playback_close(h);
    return nullptr;
  }
  return h;
}

PlaybackHandle* playback_open_time_below(const char* record_root, int channel,
                                         const PlaybackTimeRequest* request, int stream_select,
                                         int audio_on) {
  if (!record_root || !request || request->start_ms == request->end_ms) return nullptr;
  char folder[kRecordPathSize], index_path[kRecordPathSize];
  if (!day_folder_path(folder, sizeof(folder), record_root, channel, request->year,
                       request->month, request->day))
    return nullptr;
  int n = std::snprintf(index_path, sizeof(index_path), "%s%s", folder, kDayIndexName);
  if (n < 0 || size_t(n) >= sizeof(index_path)) return nullptr;
  std::vector<RecordIndexEntry> entries;
  if (read_day_index(index_path, kOpenByTimeMessages, &entries) != DayIndexStatus::kRead)
    return nullptr;
  std::printf("PlaybackOpenByTime indexfileCount is %d !!!\n", int(entries.size()));
  if (entries.empty()) return nullptr;

  PlaybackHandle* h = new_handle(record_root, channel, 1, stream_select, audio_on);
  if (!h) return nullptr;
  h->time_request = *request;
  std::memcpy(h->day_folder, folder, sizeof(folder));
  take_entries(h, entries);
  if (h->entry_count == 0 || !open_entry(h, 0) || !position_on_first_key_frame(h)) {
    playback_close(h);
    return nullptr;
  }
  return h;
}

PlaybackHandle* playback_open_by_file(RecorderState* state, const RecordFileInfo* file,
                                      int stream_select, int audio_on) {
  if (!state) return nullptr;
  char root[kRecordPathSize];
  recorder_root_copy(state, root);
  return playback_open_file_below(root, state->channel, file, stream_select, audio_on);
}

PlaybackHandle* PlaybackOpenByTime(RecorderState* state, const PlaybackTimeRequest* request,
                                   int stream_select, int audio_on) {
  if (!state) return nullptr;
  char root[kRecordPathSize];
  recorder_root_copy(state, root);
  return playback_open_time_below(root, state->channel, request, stream_select, audio_on);
}

// ---- operations -----------------------------------------------------------

SpanList* playback_get_spans(PlaybackHandle* handle) {
  if (!handle) return nullptr;
  fill_spans(handle);
  return &handle->spans;
}

SpanNode* playback_day_spans(PlaybackHandle* handle, int32_t* count) {
  if (count) *count = 0;
  if (!handle) return nullptr;
  const PlaybackTimeRequest& q = handle->time_request;
  return day_spans_below(handle->root, handle->channel, q.year, q.month, q.day, count);
}

int playback_set_audio(PlaybackHandle* handle, int on) {
  if (!handle) return -1;
  handle->audio_on = on;
  return 0;
}

int playback_set_stream(PlaybackHandle* handle, int stream) {
  if (!handle) return -1;
  handle->stream_select = stream;
  return 0;
}

int playback_seek(PlaybackHandle* handle, uint32_t time_ms) {
  if (!handle) return -1;
  if (handle->by_time)
    seek_by_time(handle, time_ms);
  else if (handle->current.file)
    seek_in_open_files(handle, time_ms);
  return 0;
}

int playback_peek_frame(PlaybackHandle* handle, int32_t* frame_type) {
  if (!handle || !frame_type) return 0;
  FrameIndexEntry e;
  if (!next_frame(handle, &e)) {
    *frame_type = kFrameEnd;
    return 0;
  }
  *frame_type = e.frame_type;
  return int(e.length);
}

int playback_read_frame(PlaybackHandle* handle, uint8_t* buffer, uint32_t capacity,
                        int32_t* frame_type, uint32_t* time_ms) {
  if (!handle || !buffer || !frame_type || !time_ms) return 0;
  if (capacity > uint32_t(INT_MAX)) capacity = uint32_t(INT_MAX);
  FrameIndexEntry e;
  while (next_frame(handle, &e)) {
    PlaybackFile* file = reading_file(handle);
    if (e.length > capacity) {
      std::printf("playback skips a frame of %u bytes at %u ms: the buffer holds %u\n",
                  unsigned(e.length), unsigned(e.time_ms), unsigned(capacity));
      file->cursor += 1;
      continue;
    }
    if (!read_frame_bytes(file, e, buffer)) {
      end_file_at(file, file->cursor);
      continue;
    }
    file->cursor += 1;
    *frame_type = e.frame_type;
    *time_ms = e.time_ms;
    return int(e.length);
  }
  *frame_type = kFrameEnd;
  return 0;
}

int playback_close(PlaybackHandle* handle) {
  if (!handle) return 0;
  close_file(&handle->current);
  close_file(&handle->following);
  std::free(handle);
  return 0;
}

// Reading recordings back: a PlaybackHandle is a cursor over one recording
// file, or over the files of one day that lie inside or cover a time window,
// delivering the frames of one video stream (main or sub) and, when asked,
// the sound, in the order they were stored (two files that overlap in time
// are read together, in time order). The remote-access callbacks drive it
// for remote viewers, the export for one file.
//
// A handle reads a file as far as the file's header said when the handle
// opened it; frames stored later are not seen. A damaged file (cut short by
// a crash, or an index entry pointing past the file's end) ends where the
// damage begins, and reading goes on with the next file. While a handle
// holds a file open the quota clean-up cannot delete it.
//
// One thread at a time per handle; handles take no lock of the recorder.
#pragma once
#include <cstdint>
#include <cstdio>

#include "store/record_container.h"
#include "store/record_queries.h"

struct RecorderState;

// A window of one day, start_ms to end_ms in ms of the day.
struct PlaybackTimeRequest {
  int32_t year;
  int32_t month;
  int32_t day;
  uint32_t start_ms;
  uint32_t end_ms;
};
static_assert(sizeof(PlaybackTimeRequest) == 20);

constexpr uint32_t kMaxPlaybackEntries = 1024;
// Index entries read from a file at once.
constexpr uint32_t kFrameIndexBatch = 512;
// Frame bytes read from a file at once: frames lie back to back, so one read
// serves the frames that follow (a larger frame goes straight to the caller).
constexpr uint32_t kFrameReadWindow = 1 << 16;

// One recording file being read.
struct PlaybackFile {
  FILE* file;                        // the open .mda, or none
  RecordFileHeader file_header;      // as it was when the file was opened
  uint32_t cursor;                   // the next frame index entry to look at
  // Frames of the file that can be read: the header's count, cut at the
  // first entry that cannot be read whole or whose bytes lie past the
  // file's end.
  uint32_t readable_frames;
  uint64_t file_size;  // when the file was opened
  // A window of the file's frame index.
  uint32_t batch_first;
  uint32_t batch_count;
  FrameIndexEntry batch[kFrameIndexBatch];
  // A window of the file's frame bytes.
  uint64_t window_offset;
  uint32_t window_length;
  uint8_t window[kFrameReadWindow];
};

struct PlaybackHandle {
  char root[kRecordPathSize];  // the recorder's record_root
  int32_t channel;
  int32_t by_time;        // 0 opened by file, 1 by time
  int32_t stream_select;  // 0 main video, 1 sub video
  int32_t audio_on;       // 0: sound is skipped
  SpanList spans;         // handed out by playback_get_spans, read in place
  PlaybackTimeRequest time_request;
  RecordIndexEntry entries[kMaxPlaybackEntries];  // the files taken, by time
  int32_t entry_count;
  int32_t current_entry;
  char day_folder[kRecordPathSize];  // the folder of the files read
  PlaybackFile current;              // the file opened by file, or current_entry's
  // By time, the next entry's file while it overlaps the current one in
  // time: each stream moves to a new file at its own key frame, so both
  // hold frames of the same moments, and their frames are delivered merged
  // in time order. No file otherwise.
  PlaybackFile following;
  // The frame the last look ahead found lies in the following file.
  bool next_in_following;
};

// ---- Recorder slots 9 and 10 ----------------------------------------------

// A handle over one listed file, on its first key frame of the selected
// stream; null when the file is missing, unreadable or has no such frame.
PlaybackHandle* playback_open_by_file(RecorderState* state, const RecordFileInfo* file,
                                      int stream_select, int audio_on);
// A handle over the files of the request's day that lie inside the window or
// cover it whole (a file that overlaps only one end is not taken), on the
// first key frame of the selected stream; null when there is none.
PlaybackHandle* PlaybackOpenByTime(RecorderState* state, const PlaybackTimeRequest* request,
                                   int stream_select, int audio_on);

// The same below a given recording root.
PlaybackHandle* playback_open_file_below(const char* record_root, int channel,
                                         const RecordFileInfo* file, int stream_select,
                                         int audio_on);
PlaybackHandle* playback_open_time_below(const char* record_root, int channel,
                                         const PlaybackTimeRequest* request, int stream_select,
                                         int audio_on);

// ---- operations on a handle -----------------------------------------------

// The runs of recording of the handle's window, clipped to it; the list
// lives as long as the handle and is rebuilt by every call. Null for null.
SpanList* playback_get_spans(PlaybackHandle* handle);
// The runs of recording of the handle's whole day.
SpanNode* playback_day_spans(PlaybackHandle* handle, int32_t* count);
int playback_set_audio(PlaybackHandle* handle, int on);
int playback_set_stream(PlaybackHandle* handle, int stream);
// Positions on the first key frame of the selected stream at or after
// `time_ms`; past the last file the next read reports the end.
int playback_seek(PlaybackHandle* handle, uint32_t time_ms);
// Copies the next frame that passes the stream and sound selection into
// `buffer` (`capacity` bytes) and returns its length. A frame longer than
// the buffer is passed over with a message, never cut. At the end: frame
// type kFrameEnd and 0, and so on for every later call. Any null argument:
// 0, nothing set.
int playback_read_frame(PlaybackHandle* handle, uint8_t* buffer, uint32_t capacity,
                        int32_t* frame_type, uint32_t* time_ms);
// The length and type of the frame the next read would deliver, which it
// leaves in place (kFrameEnd and 0 at the end).
int playback_peek_frame(PlaybackHandle* handle, int32_t* frame_type);
// Closes the open file and frees the handle; 0, also for null.
int playback_close(PlaybackHandle* handle);

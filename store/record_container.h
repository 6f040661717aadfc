// The recording container and the day index, as they lie on disk, and the
// writer that fills them.
//
// Folders below the recording root:
//   <root>/record/                      the recorder's root (record_root)
//   <record_root>/chl<N>/               channel N, "%s/chl%d/"
//   <record_root>/chl<N>/<YYYY-MM-DD>/  one folder per local day, named by the
//                                       date at which a file was begun
//   .../<YYYY-MM-DD>/HHMMSS.mda         one recording, named by the local time
//                                       at which it was begun
//   .../<YYYY-MM-DD>/record.idx         the day index
// Paths use '/' throughout. All integers in both files are little-endian.
//
// A .mda file:
//   offset 0         RecordFileHeader (32 bytes)
//   offset 32        FrameIndexEntry[162000], 16 bytes each, in the order the
//                    frames were written; the unused rest of the area is zeros
//   offset 2592032   the frames' bytes back to back, no separators: H.264
//                    Annex B as the encoder emitted it, or G.711 A-law bytes
// Offsets are 32-bit; a file never grows past 4 GiB.
//
// "record.idx" is nothing but an array of 28-byte RecordIndexEntry, one per
// .mda begun in the folder, in creation order. Each video stream moves to
// the next file at its own key frame (the sound with the main stream), so
// consecutive entries may overlap in time by up to a key-frame interval.
// A tail shorter than an entry is a torn last entry: readers pass it over.
// Before the writer appends to a day index it mends the day folder
// (day_index_repair.h): the torn entry is written again whole from its
// recording's header, recordings the index does not name are entered again,
// empty recordings are removed. Readers skip entries whose file is gone.
//
// A file that ends with no frame counted (it failed, or no frame could be
// stored in it) is deleted when it is closed, and its entry, the index's
// last, is cut off: no reader ever lists an empty recording.
//
// A reader sees a file as far as its last synchronisation: the header's
// frame_count, the index entries it covers, their frame bytes and the day
// index entry's duration_ms are written together every 90 frames or every
// second, whichever comes first, and when the file is closed. They go in
// that order - frame bytes, then their index entries, then the header that
// counts them - and only when the earlier ones were written whole, so a
// header never counts an entry or a frame that is not on disk. Closing
// brings both files to the disk medium (fdatasync) before and after the
// header. Frames stored after the last synchronisation are not yet visible
// (after a crash they stay invisible).
//
// Every write is checked. A frame is written at its own offset, and it is
// counted only once its bytes and its entry are on disk, so a failed write
// never shifts the frames after it. The first failure (a full disk, an I/O
// error) closes the file at its last good synchronisation and is logged
// once for the whole episode; the recorder then tries a new file with a
// later frame, at most once a second, until one works. A video frame that
// is not a key frame is stored after a failure (or a pause of the schedule)
// only once a key frame of its stream was: every counted picture can be
// decoded from its file's start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/base/clock.h"
#include "store/failure_episode.h"
#include "store/time_and_folders.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the container's records are written as they lie in memory");

// Codes of the encoded streams, the same numbers in the files and at the
// remote-access library.
enum StreamKind : int { kStreamMain = 0, kStreamSub = 1, kStreamAudio = 2 };
enum FrameType : int {
  kFrameOther = 1,   // a video frame that is not a key frame
  kFrameKey = 3,     // IDR or I picture, with its parameter sets
  kFrameAudio = 10,  // one G.711 A-law block
  kFrameEnd = 20,    // end of a recording: only the playback reader makes it
};

constexpr uint32_t kRecordMagic = 0x52464652;  // "RFFR"
constexpr uint32_t kRecordVersion = 2;
constexpr uint32_t kFrameIndexCapacity = 162000;
constexpr uint32_t kFrameIndexOffset = 32;
constexpr uint32_t kFrameIndexEntrySize = 16;
constexpr uint32_t kFrameIndexArea = kFrameIndexCapacity * kFrameIndexEntrySize;
constexpr uint32_t kFrameDataOffset = kFrameIndexOffset + kFrameIndexArea;  // 2592032
// Offsets are 32-bit: every frame, and so the next frame's offset, ends at
// or before this one.
constexpr uint64_t kFrameDataEnd = 0xFFFFFFFF;
constexpr uint32_t kRecordFileSpanMs = 1800000;  // after 30 minutes a file is due to be followed
constexpr uint32_t kSyncEveryFrames = 90;
constexpr uint32_t kSyncEveryMs = 1000;
// After a failure the next file is tried no sooner than this.
constexpr int64_t kRetryAfterFailureMs = 1000;
constexpr uint32_t kRecordIndexEntrySize = 28;
constexpr char kDayIndexName[] = "record.idx";
constexpr size_t kRecordPathSize = 1024;

struct RecordFileHeader {
  uint32_t magic;           // kRecordMagic
  uint32_t reserved;        // 0
  uint32_t version;         // kRecordVersion
  uint32_t index_capacity;  // kFrameIndexCapacity
  uint32_t index_offset;    // kFrameIndexOffset
  uint32_t index_bytes;     // 16 x frames
  uint32_t index_area;      // kFrameIndexArea
  uint32_t frame_count;     // frames written
};

struct FrameIndexEntry {
  uint32_t data_offset;  // absolute file offset of the frame's bytes
  uint32_t length;       // bytes of the frame
  uint32_t time_ms;      // the frame's own time stamp, ms since local midnight
  uint8_t stream;        // StreamKind
  uint8_t frame_type;    // FrameType
  uint8_t reserved[2];   // 0
};

struct RecordIndexEntry {
  uint32_t start_ms;     // ms since local midnight when the file was begun
  uint32_t duration_ms;  // ms from start_ms to the last stored frame
  uint32_t flags;        // 0
  char file_name[16];    // "HHMMSS.mda", NUL-terminated, rest zero
};

// When the file's last stored frame was stamped, in ms since local midnight.
inline uint32_t record_index_entry_end(const RecordIndexEntry& entry) {
  return entry.start_ms + entry.duration_ms;
}

static_assert(sizeof(RecordFileHeader) == 32);
static_assert(offsetof(RecordFileHeader, index_capacity) == 12);
static_assert(offsetof(RecordFileHeader, index_offset) == 16);
static_assert(offsetof(RecordFileHeader, index_bytes) == 20);
static_assert(offsetof(RecordFileHeader, index_area) == 24);
static_assert(offsetof(RecordFileHeader, frame_count) == 28);
static_assert(sizeof(FrameIndexEntry) == kFrameIndexEntrySize);
static_assert(offsetof(FrameIndexEntry, stream) == 12);
static_assert(offsetof(FrameIndexEntry, frame_type) == 13);
static_assert(sizeof(RecordIndexEntry) == kRecordIndexEntrySize);
static_assert(offsetof(RecordIndexEntry, file_name) == 12);

// The file being written: the day index and the .mda, both open, or neither
// (the index alone stays open while a .mda cannot be created, so that every
// retry rewrites the same entry).
struct OpenRecordFile {
  FILE* index_file;
  uint32_t entry_offset;     // the open file's entry inside record.idx
  RecordIndexEntry entry;    // kept in memory, rewritten in place
  uint32_t synced_duration_ms;  // the entry's duration_ms as it is on disk
  FILE* data_file;
  uint32_t next_data_offset;
  // Where the index was found when it was opened: the slot a new entry takes
  // (its length rounded down to whole entries) and the entry before it.
  uint32_t append_offset;
  bool has_previous;
  RecordIndexEntry previous;
  char day[kDateTextSize];   // the day folder the open index belongs to
  char path[kRecordPathSize];  // of the open .mda, for the messages
  uint32_t last_sync_ms;     // recorder clock at the last synchronisation
  // Frame index entries stored since the last synchronisation; the header
  // image counts only the synchronised ones.
  uint32_t pending_count;
  FrameIndexEntry pending[kSyncEveryFrames];
  // Frame bytes not yet written: they belong at file offset buffer_offset.
  uint32_t buffer_offset;
  uint32_t buffer_used;
  // Per video stream (main, sub): a frame of it was stored in this file.
  bool holds_stream[2];
};

constexpr uint32_t kFrameBufferSize = 1 << 17;

// Everything a recorder needs to write its files. Zeroed memory plus
// record_writer_init is a valid idle writer.
struct RecordFileWriter {
  OpenRecordFile current;
  RecordFileHeader header;  // the open .mda's header as it is on disk
  int channel;              // for the messages
  // A file is closed when it holds this many frames, so that its index never
  // runs into its data (the header still says kFrameIndexCapacity). Tests
  // lower it.
  uint32_t max_frames;
  // A file is closed before a frame would end past this offset.
  uint64_t max_data_end;
  // Set when a file was closed because it was full or failed: the next file
  // must not replace it even when it begins in the same second.
  bool keep_previous_file;
  // Set once the newest earlier day folder was mended (day_index_repair.h).
  bool earlier_day_mended;
  // A run of failed writes or opens, logged once, and when the last attempt
  // to open a file failed (epoch ms of the recorder's clock).
  FailureEpisode failure;
  int64_t failed_at_ms;
  // Per video stream (main, sub): set when frames of it were lost (a
  // failure, the schedule), until its next key frame is stored. Until then
  // its other frames are not stored: they refer to lost pictures, so no
  // decoder could show them.
  bool picture_chain_broken[2];
  // Frame bytes gather here and are written with the next synchronisation,
  // or earlier when they do not fit.
  uint8_t frame_buffer[kFrameBufferSize];
};

void record_writer_init(RecordFileWriter* writer, int channel);

// Opens the day index and a new .mda below record_root for the channel, if
// no .mda is open. The day folder, the file name and the entry's start_ms
// come from the one clock reading `now`. 0; -1 when no file could be opened
// (nothing is stored then). After a failure the writer waits a second
// before it tries again (record_file_may_open). A .mda that cannot be
// created leaves the index open and no .mda: the next try rewrites the same
// entry.
int record_file_open(RecordFileWriter* writer, const char* record_root,
                     const platform::LocalTime& now);
// False while a failed attempt is less than a second old.
bool record_file_may_open(const RecordFileWriter* writer, const platform::LocalTime& now);

bool record_file_is_open(const RecordFileWriter* writer);
// True when a frame of `length` bytes still fits the open file's index and
// 32-bit data area.
bool record_file_has_room(const RecordFileWriter* writer, uint32_t length);
// Frames stored in the open file, synchronised or not.
uint32_t record_file_frame_count(const RecordFileWriter* writer);

// Appends one frame to the open .mda. `now` is the recorder's clock. A
// frame of another day than the file's, or stamped before the file's start
// (midnight passed, or the clock was set back or moved on to another day)
// closes the file and is not stored. The frame that fills the
// file's index is its last. A failed write closes the file at its last
// synchronisation; the frame is lost, and each video stream is stored again
// from its next key frame on.
void record_file_write(RecordFileWriter* writer, int stream, int frame_type, const uint8_t* data,
                       uint32_t length, uint32_t time_ms, const platform::LocalTime& now);

// The clock reads another date than the open file's day folder, or an
// earlier time of the day than the file began at: midnight passed (or the
// clock was set back, or moved on to another day). Frame times are ms of
// the day, so the file can take no more frames.
bool record_file_day_over(const RecordFileWriter* writer, const platform::LocalTime& now);

// A frame stored `now` would make the open file cover 30 minutes or more:
// time to go on in a new one. The writer itself goes on storing frames in
// it.
bool record_file_span_reached(const RecordFileWriter* writer, const platform::LocalTime& now);
// A frame of the video stream (main or sub) was stored in the open file.
bool record_file_holds_stream(const RecordFileWriter* writer, int stream);

// Hands the open file over to `to` (an idle writer of the same channel),
// synchronised, so that `to` goes on storing frames in it while `from`
// begins a new file, which never replaces the one handed over. False when
// the synchronisation failed: the file is then closed as after any failed
// write, and `to` stays idle.
bool record_file_hand_over(RecordFileWriter* from, RecordFileWriter* to);

// Frames of the channel that are not stored (the schedule is off, no file
// could be opened) break both video streams' chains: each is stored again
// from its next key frame.
void record_file_frames_lost(RecordFileWriter* writer);

// Writes the stored frames, their entries, the header and the day index
// entry. False when a write failed: the file must then be closed with
// record_file_fail.
bool record_file_sync(RecordFileWriter* writer);
// Synchronises, brings both files to the disk and closes them; forgets
// them. Harmless when idle.
void record_file_close(RecordFileWriter* writer);

// The export's AVI 1.0 (RIFF) writer: one video stream (H.264, or motion
// JPEG) and one audio stream (16-bit PCM, 8000 Hz, mono), with an idx1 index.
// A video chunk's place in the chunk sequence is its time in ticks of the
// stream's time base: gaps in the time line are filled with empty chunks.
//
// A writer is used by one thread; the export runs one at a time.
#pragma once
#include <cstdint>
#include <cstdio>

struct AviRecorder;

// Creates (or truncates) `path` and writes the headers. `first_frame` is, for
// H.264, the parameter sets that precede the first IDR slice (at most 1024
// bytes, with a sequence parameter set behind a four-byte start code); data
// whose first byte is not 0 is taken as a motion-JPEG picture. Null when the
// data does not describe a stream or the file cannot be created.
AviRecorder* avi_recorder_open(const char* path, const uint8_t* first_frame, int length);
// The same on a file the caller made (empty, open for writing), which the
// writer takes: avi_recorder_close closes it, and so does a failed open.
AviRecorder* avi_recorder_open_stream(FILE* file, const uint8_t* first_frame, int length);

// Append one video frame or one block of PCM samples stamped `time_ms`. With
// `relative` set, times count from the first stamp written after the open
// (shared by video and audio); a stamp before that origin counts as 0.
// 0 (also for a null writer or an empty frame), or the negative error of
// the first write that failed: it is logged once, and from then on nothing
// more is written and every call returns it (AviOutput::kIoError for the
// disk, kNoFile, or -1 when memory for the index ran out).
int avi_recorder_write_video(AviRecorder* writer, const uint8_t* data, int length, uint32_t time_ms,
                             int relative);
int avi_recorder_write_audio(AviRecorder* writer, const uint8_t* pcm, int length, uint32_t time_ms,
                             int relative);

// Writes the index and the final counts, closes the file and frees the
// writer. A null writer is ignored. 0 when the whole file was written;
// else the first failure of any write, of the trailer or of the close (the
// file is then incomplete, never reported as a success).
int avi_recorder_close(AviRecorder* writer);

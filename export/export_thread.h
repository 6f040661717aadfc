// The export of one recording file to MP4, on a thread of its own.
//
// The file is read through the channel's Recorder (main stream with its
// sound) and written into an AVI, from the first key frame
// that carries the parameter sets, the A-law sound expanded to 16-bit PCM;
// then the external converter (FFmpeg's "ffmpeg": the one in the program
// folder, else the one on the search path) remuxes the AVI into the MP4 and
// the AVI is removed.
//
// The work is done in a folder of the export's own, made beside the target
// and open to the user alone: the AVI, the converter's output and its
// progress lie there, so that nobody who may write the target's folder (a
// shared one) can put a link in their place and have a file of the user
// overwritten. The folder is held open from its making, and its files are
// reached only through it (the converter runs in it): renaming it away and
// putting another in its place changes nothing. The folder goes when the
// export ends.
//
// What stays on disk:
//   - success: the chosen file ("<target>.mp4", its ending as the user
//     typed it) only, with the mode the user's umask gives a
//     new file; a file of that name is replaced only once the converter has
//     written its whole output, which is then renamed over the target;
//   - a target that cannot be replaced (another user's file in a folder
//     with the sticky bit): the finished MP4 stays beside it under a free
//     name by the AVI's rule ("<target>(N).mp4"), `kept_mp4` names it, and
//     the failure says so (the same failure, `kept_mp4` empty, when no such
//     name is free);
//   - the converter missing or failed: the whole AVI stays beside the target
//     for the user ("<target>.avi", or "<target>(N).avi" when that name is
//     taken; a file of that name is never replaced) and `kept_avi` names it;
//     the target is untouched;
//   - a full disk, a folder that cannot be written, an AVI that could not be
//     written whole, or a cancel during the conversion: nothing of the
//     export is left;
//   - nothing to export (the recording is gone or cannot be opened, or holds
//     no key frame with parameter sets): nothing is written, and one line
//     says which.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/record_queries.h"

enum class ExportOutcome {
  kExported,   // the MP4 is there (also of the part read before a stop)
  kNothing,    // nothing to export: no file was made
  kFailed,     // a step failed: ExportThreadArgs::failure says which
  kCancelled,  // stopped while the converter ran: no MP4, no AVI
};

// The step that failed.
enum class ExportFailure {
  kNone,
  kConverterMissing,   // the converter could not be started
  kConverterFailed,    // it ended with an error, ran too long or left nothing
  kFolderNotWritable,  // the AVI or the MP4 could not be made or written there
  kDiskFull,           // no room left in the target's folder
  kTargetNotReplaced,  // the MP4 was made, but the chosen file could not be replaced
};

// A generous limit for the converter: a recording file holds at most about
// an hour, which the converter remuxes in well under a minute.
constexpr int kExportConverterTimeoutMs = 30 * 60 * 1000;
// Bytes of the largest frame read back from a recording.
constexpr uint32_t kExportFrameBuffer = 524288;
// Bytes of PCM room for one decoded sound block.
constexpr int kExportPcmBuffer = 176400;

// One running export. The user-interface thread writes only
// `stop_requested`; the thread reports through the two callbacks, which it
// calls on its own thread (the dialog posts them on to itself), and leaves
// the fields below them for the caller to read once it has ended.
//
// A stop while the recording is read ends the reading, and what was read is
// converted (the MP4 of that part is the result); a stop while the
// converter runs, including one more after a stop in the reading, kills
// the converter and leaves nothing.
struct ExportThreadArgs {
  RecordFileInfo request{};  // channel, day and "HHMMSS.mda" name of the file
  std::string target;        // the chosen path without ".mp4", as the file system names it
  // The chosen file's ending, as typed (".MP4" for "clip.MP4"): the MP4 is
  // written under the very name the user chose and was asked about.
  std::string mp4_ending = ".mp4";
  std::atomic<int> stop_requested{0};
  // Percent done: reading the recording fills up to
  // kExportReadingPercent, the converter (by the time it has reached in
  // the recording) the rest. Called when it grows.
  std::function<void(int percent)> progress;
  // Called once, last.
  std::function<void(ExportOutcome outcome)> finished;
  // The failed step (kFailed only).
  ExportFailure failure = ExportFailure::kNone;
  // Where the AVI was kept after a failure (empty otherwise).
  std::string kept_avi;
  // Where the MP4 was kept when the chosen file could not be replaced
  // (empty otherwise).
  std::string kept_mp4;
  // The reading ended at a stop: the MP4 holds the part read before it
  // (kExported), or nothing had been read yet (kNothing).
  bool stopped_early = false;
};

// Reading and writing the AVI is quick; the converter, which makes the
// sound AAC, takes most of the time.
constexpr int kExportReadingPercent = 10;

// Runs the whole export on the calling thread and returns its outcome
// (also handed to args.finished). A stop request ends the reading after the
// current frame; what was written is then converted as well.
ExportOutcome export_run(ExportThreadArgs* args);
// The thread function: export_run on a pthread. Returns null.
void* export_thread(void* args);

// ---- the pieces, for the dialogs and tests ---------------------------------

// The recording files of a channel whose start lies in the request's range,
// asked of the channel's Recorder while no lifecycle operation can replace
// it. -1 (none) when the channel has no recorder or the range is refused.
int export_list_files(int channel, const RecordSearchRequest& request,
                      std::vector<RecordFileInfo>* files);

// The chosen file's path without its ".mp4" (in any case); a name with any
// other ending is kept whole, and the MP4 is written beside it.
std::string export_target_of(const std::string& chosen_path);
// The ending the MP4 gets: the chosen file's own ".mp4" as it was typed
// (".MP4" stays ".MP4"), else ".mp4".
std::string export_mp4_ending_of(const std::string& chosen_path);

// The converter's arguments: the AVI in, the MP4 out, the video copied and
// the sound made AAC at 48000 Hz; with a progress path, it writes how far
// it is there ("out_time_us=" lines). Paths go as "file:" URLs, so that no
// name can be taken for an option or a protocol.
std::vector<std::string> export_converter_args(const std::string& avi_path, const std::string& mp4_path,
                                               const std::string& progress_path = {});
// The last time reached that a converter progress text reports, in ms; -1
// when it reports none.
int64_t export_converter_time_ms(const std::string& progress_text);

// Where in a key frame its IDR slice starts (the bytes before it are the
// parameter sets): a four-byte start code with NAL type 5 among the first
// 100 bytes, else a three-byte one. 0 when the frame has no parameter sets
// in front (it must be longer than 100 bytes and begin with an SPS or PPS
// behind a four-byte start code) or no such start code is found.
int export_parameter_sets_length(const uint8_t* frame, int length);

#include "export/export_thread.h"

#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/channel_lifecycle.h"
#include "capture/g711_alaw.h"
#include "capture/snapshot_thumbnail.h"
#include "export/avi_writer.h"
#include "platform/base/paths.h"
#include "platform/base/private_folder.h"
#include "platform/base/process.h"
#include "store/playback.h"
#include "store/recorder.h"

namespace {

// A key frame is looked at for its parameter sets only when it is longer
// than this, and its IDR slice is searched for among these first bytes.
constexpr int kParameterSetSearch = 100;
constexpr int kNalSps = 7, kNalPps = 8, kNalIdr = 5;

struct PlaybackCloser {
  void operator()(PlaybackHandle* handle) const { playback_close(handle); }
};
using PlaybackPtr = std::unique_ptr<PlaybackHandle, PlaybackCloser>;

// The file, on its first key frame of the main stream, sound on. The
// Recorder is taken and asked under the channel's lifecycle lock; the
// handle holds its own copy of the recording root, so a restart of the
// channel afterwards cannot pull anything from under the reader.
PlaybackPtr open_recording(const RecordFileInfo& request) {
  PlaybackHandle* handle = nullptr;
  with_channel_objects(request.channel, [&](ChannelRuntime& runtime) {
    Recorder* recorder = runtime.recorder;
    if (recorder && recorder->open_by_file) handle = recorder->open_by_file(recorder->state, &request, 0, 1);
  });
  return PlaybackPtr(handle);
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string name_of(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The export's own folder is made beside the target (so that its files can
// be renamed onto the target's folder) and open to the user alone: the AVI,
// the converter's output and its progress are made in it, where nobody else
// can put a file or a link in their place, even when the target's folder is
// one that others may write. Everything in it is reached through the folder
// held open since it was made, never by its name: someone who renames it
// away and puts a folder of theirs in its place changes nothing. These are
// its files.
constexpr char kWorkAvi[] = "export.avi";
constexpr char kWorkMp4[] = "export.mp4";
constexpr char kWorkProgress[] = "progress.txt";

std::string work_folder_prefix(const std::string& target) {
  std::string prefix(".");
  return prefix.append(name_of(target)).append(".");
}

std::string shown_path(const platform::PrivateFolder& work, const char* file) {
  return work.path() + "/" + file;
}

// Puts the work folder's `file` beside the target for the user, as
// "<target><extension>", or "<target>(N)<extension>" when that name is
// taken: a file of that name, the user's or anyone's, is never replaced.
// The name it got, or empty with errno set (EEXIST: no free name was left).
std::string keep_beside_target(const platform::PrivateFolder& work, const char* file, const std::string& target,
                               const char* extension) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Appended piece by piece: GCC 12 misreads "text" + std::string as an
    // overlapping copy and warns (-Wrestrict).
    std::string name = target;
    if (attempt) name.append("(").append(std::to_string(attempt)).append(")");
    name.append(extension);
    if (work.move_out(file, name_of(name), false)) return name;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::printf("export: the %s file could not be kept beside %s: %s\n", extension + 1, target.c_str(),
              std::strerror(error));
  errno = error;
  return {};
}

// Below this many bytes free for the user, a write that failed there failed
// for want of room.
constexpr uint64_t kFullDiskMargin = 1 << 20;

bool disk_full(const std::string& folder) {
  struct statvfs st;
  if (statvfs(folder.c_str(), &st) != 0) return false;
  return uint64_t(st.f_bavail) * st.f_frsize < kFullDiskMargin;
}

// Why a file could not be made or written in `folder` (`error`: the
// system's error where one is known, else 0). Looked at while what was
// written is still there.
ExportFailure failure_in_folder(const std::string& folder, int error) {
  if (error == ENOSPC || error == EDQUOT || disk_full(folder)) return ExportFailure::kDiskFull;
  return ExportFailure::kFolderNotWritable;
}

bool folder_writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

void remove_work_file(const platform::PrivateFolder& work, const char* file) {
  if (work.remove_file(file))
    std::printf("unlink file is %s OK!\n", shown_path(work, file).c_str());
  else
    std::printf("unlink file  %s  error !\n", shown_path(work, file).c_str());
}

// Hands on how far the export is, only ever growing.
class ProgressReport {
 public:
  explicit ProgressReport(ExportThreadArgs* args) : args_(args) {}
  void operator()(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= last_) return;
    last_ = percent;
    if (args_->progress) args_->progress(percent);
  }

 private:
  ExportThreadArgs* args_;
  int last_ = -1;
};

// Reads the recording into the AVI. Returns the outcome of this half.
class AviFill {
 public:
  AviFill(ExportThreadArgs* args, PlaybackHandle* playback, const platform::PrivateFolder& work,
          ProgressReport& report)
      : args_(args), playback_(playback), work_(work), report_(report) {}
  ~AviFill() { close(); }

  // kExported when an AVI was written whole (also when stopped early).
  ExportOutcome run() {
    std::vector<uint8_t> frame(kExportFrameBuffer);
    std::vector<uint8_t> pcm(kExportPcmBuffer);
    for (;;) {
      if (args_->stop_requested.load()) {
        stopped_ = true;
        break;
      }
      int32_t type = 0;
      uint32_t time_ms = 0;
      int length = playback_read_frame(playback_, frame.data(), kExportFrameBuffer, &type, &time_ms);
      if (type == kFrameEnd) break;
      report_reading_progress();
      if (length <= 0) continue;
      int rc = writer_ ? write_frame(frame.data(), length, type, time_ms, pcm.data())
                       : start(frame.data(), length, type, time_ms);
      if (rc != 0) {
        std::printf("export: the AVI %s could not be written (%d)\n", shown_path(work_, kWorkAvi).c_str(), rc);
        close();
        return ExportOutcome::kFailed;
      }
    }
    if (!writer_) return ExportOutcome::kNothing;
    return close() == 0 ? ExportOutcome::kExported : ExportOutcome::kFailed;
  }

  // The reading ended at a stop request, not at the end of the recording.
  bool stopped() const { return stopped_; }

 private:
  // Before the writer exists only a key frame with parameter sets counts:
  // the bytes before its IDR slice open the AVI, the rest is its first frame.
  int start(const uint8_t* frame, int length, int type, uint32_t time_ms) {
    if (type != kFrameKey) return 0;
    int offset = export_parameter_sets_length(frame, length);
    if (offset <= 0) return 0;
    FILE* file = work_.create_file(kWorkAvi);
    if (!file) {
      std::printf("export: the AVI %s could not be made: %s\n", shown_path(work_, kWorkAvi).c_str(),
                  std::strerror(errno));
      return -1;
    }
    writer_ = avi_recorder_open_stream(file, frame, offset);
    if (!writer_) return -1;
    return avi_recorder_write_video(writer_, frame + offset, length - offset, time_ms, 1);
  }

  int write_frame(const uint8_t* frame, int length, int type, uint32_t time_ms, uint8_t* pcm) {
    if (type != kFrameAudio) return avi_recorder_write_video(writer_, frame, length, time_ms, 1);
    const int room = kExportPcmBuffer;
    int decoded = g711_alaw_decode_buffer(pcm, &room, frame, length);
    // A negative result is an error code, never a length.
    if (decoded <= 0) return 0;
    return avi_recorder_write_audio(writer_, pcm, decoded, time_ms, 1);
  }

  int close() {
    if (!writer_) return 0;
    int rc = avi_recorder_close(writer_);
    writer_ = nullptr;
    return rc;
  }

  void report_reading_progress() {
    uint32_t total = playback_->current.readable_frames;
    report_(total ? int(uint64_t(std::min(playback_->current.cursor, total)) * kExportReadingPercent / total) : 0);
  }

  ExportThreadArgs* args_;
  PlaybackHandle* playback_;
  const platform::PrivateFolder& work_;
  ProgressReport& report_;
  AviRecorder* writer_ = nullptr;
  bool stopped_ = false;
};

// Follows the converter's progress file on a thread of its own while the
// converter runs, and turns the time it has reached into percent (short of
// 100, which only its successful end gives).
class ConverterWatch {
 public:
  ConverterWatch(const platform::PrivateFolder& work, uint32_t duration_ms, ProgressReport& report)
      : work_(work), duration_ms_(duration_ms), report_(report), thread_([this] { watch(); }) {}
  ~ConverterWatch() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
      if (duration_ms_ == 0) continue;
      int64_t reached = export_converter_time_ms(work_.read_file(kWorkProgress));
      if (reached < 0) continue;
      const int span = 99 - kExportReadingPercent;
      report_(kExportReadingPercent + int(std::min<int64_t>(reached, duration_ms_) * span / duration_ms_));
    }
  }

  const platform::PrivateFolder& work_;
  uint32_t duration_ms_;
  ProgressReport& report_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is set
};

ExportOutcome failed(ExportThreadArgs* args, ExportFailure failure) {
  args->failure = failure;
  return ExportOutcome::kFailed;
}

// The converter ended without an MP4: which step failed, said in a line.
ExportOutcome converter_failed(ExportThreadArgs* args, int status, const std::string& target) {
  const std::string folder = folder_of(target);
  ExportFailure failure = ExportFailure::kConverterFailed;
  if (status == platform::kProcessStartFailed)
    failure = ExportFailure::kConverterMissing;
  else if (disk_full(folder))
    failure = ExportFailure::kDiskFull;
  else if (!folder_writable(folder))
    failure = ExportFailure::kFolderNotWritable;
  std::printf("export: the converter failed (%d) for %s\n", status, target.c_str());
  return failed(args, failure);
}

// The finished MP4 takes the chosen name, as the user typed it, replacing
// the file there (the user agreed to that). One that cannot be replaced
// (another user's, in a folder with the sticky bit) keeps its place, and
// the MP4 is kept beside it under a free name rather than thrown away; when
// every such name is taken, the failure is still the file that could not
// be replaced.
ExportOutcome move_mp4_to_target(ExportThreadArgs* args, const platform::PrivateFolder& work,
                                 const std::string& target) {
  const std::string chosen = target + args->mp4_ending;
  if (work.move_out(kWorkMp4, name_of(chosen), true)) return ExportOutcome::kExported;
  const int error = errno;
  std::printf("export: %s could not be replaced: %s\n", chosen.c_str(), std::strerror(error));
  args->kept_mp4 = keep_beside_target(work, kWorkMp4, target, ".mp4");
  if (!args->kept_mp4.empty()) std::printf("export: the MP4 was kept as %s\n", args->kept_mp4.c_str());
  if (!args->kept_mp4.empty() || errno == EEXIST) return failed(args, ExportFailure::kTargetNotReplaced);
  return failed(args, failure_in_folder(folder_of(target), error));
}

// Remuxes the work folder's AVI into "<target>.mp4": the converter runs in
// the work folder and writes there, and its output replaces the target only
// when it is there and not empty. A stop request kills the converter. The
// target is untouched unless the result is kExported.
ExportOutcome convert_to_mp4(ExportThreadArgs* args, const platform::PrivateFolder& work, const std::string& target,
                             uint32_t duration_ms, ProgressReport& report) {
  int status;
  {
    ConverterWatch watch(work, duration_ms, report);
    status = platform::run_program(thumbnail_converter_program(),
                                   export_converter_args(kWorkAvi, kWorkMp4, kWorkProgress),
                                   kExportConverterTimeoutMs, nullptr,
                                   [args] { return args->stop_requested.load() != 0; }, work.handle());
  }
  if (status == platform::kProcessStopped) {
    std::printf("export: cancelled while converting for %s\n", target.c_str());
    return ExportOutcome::kCancelled;
  }
  // The output must be there, not empty, when the converter ends: a target
  // folder that went away meanwhile (a stick pulled out) takes it along.
  if (status != 0 || work.file_size(kWorkMp4) <= 0) return converter_failed(args, status, target);
  return move_mp4_to_target(args, work, target);
}

ExportOutcome finish(ExportThreadArgs* args, ExportOutcome outcome) {
  if (args->finished) args->finished(outcome);
  return outcome;
}

}  // namespace

int export_parameter_sets_length(const uint8_t* frame, int length) {
  if (!frame || length <= kParameterSetSearch) return 0;
  const int nal = frame[4] & 0x1f;
  if (nal != kNalSps && nal != kNalPps) return 0;
  // length > 100, so every byte looked at below lies inside the frame.
  for (int i = 0; i < kParameterSetSearch; ++i)
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 1 && (frame[i + 4] & 0x1f) == kNalIdr)
      return i;
  for (int i = 0; i < kParameterSetSearch; ++i)
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && (frame[i + 3] & 0x1f) == kNalIdr) return i;
  return 0;
}

std::vector<std::string> export_converter_args(const std::string& avi_path, const std::string& mp4_path,
                                               const std::string& progress_path) {
  std::vector<std::string> args = {"-y", "-i", "file:" + avi_path, "-vcodec", "copy", "-strict", "-2",
                                   "-ar", "48000", "-ab", "384k"};
  if (!progress_path.empty()) args.insert(args.end(), {"-nostats", "-progress", "file:" + progress_path});
  args.push_back("file:" + mp4_path);
  return args;
}

int64_t export_converter_time_ms(const std::string& progress_text) {
  static constexpr char kKey[] = "out_time_us=";
  int64_t reached = -1;
  for (size_t at = progress_text.find(kKey); at != std::string::npos; at = progress_text.find(kKey, at + 1)) {
    if (at > 0 && progress_text[at - 1] != '\n') continue;
    const char* value = progress_text.c_str() + at + sizeof kKey - 1;
    char* end = nullptr;
    long long us = std::strtoll(value, &end, 10);
    if (end != value && us >= 0) reached = us / 1000;
  }
  return reached;
}

namespace {

bool ends_in_mp4(const std::string& path) {
  const size_t n = path.size();
  return n > 4 && strcasecmp(path.c_str() + n - 4, ".mp4") == 0;
}

}  // namespace

std::string export_target_of(const std::string& chosen_path) {
  return ends_in_mp4(chosen_path) ? chosen_path.substr(0, chosen_path.size() - 4) : chosen_path;
}

std::string export_mp4_ending_of(const std::string& chosen_path) {
  return ends_in_mp4(chosen_path) ? chosen_path.substr(chosen_path.size() - 4) : std::string(".mp4");
}

int export_list_files(int channel, const RecordSearchRequest& request, std::vector<RecordFileInfo>* files) {
  files->assign(1024, RecordFileInfo{});
  int32_t count = 0;
  int rc = -1;
  with_channel_objects(channel, [&](ChannelRuntime& runtime) {
    Recorder* recorder = runtime.recorder;
    if (recorder && recorder->list_files)
      rc = recorder->list_files(recorder->state, &request, files->data(), int(files->size()), &count);
  });
  files->resize(rc == 0 ? size_t(count) : 0);
  return rc;
}

ExportOutcome export_run(ExportThreadArgs* args) {
  args->kept_avi.clear();
  args->kept_mp4.clear();
  if (args->mp4_ending.empty()) args->mp4_ending = ".mp4";
  args->failure = ExportFailure::kNone;
  args->stopped_early = false;
  RecordFileInfo request = args->request;
  // A file is asked for by its time of day, "HHMMSS"; on disk it is
  // "HHMMSS.mda".
  std::snprintf(request.name, sizeof request.name, "%.6s.mda", args->request.name);
  PlaybackPtr playback = open_recording(request);
  if (!playback) {
    std::printf("export: the recording %s of channel %d on %04d-%02d-%02d is gone or cannot be read\n",
                request.name, request.channel, request.year, request.month, request.day);
    return finish(args, ExportOutcome::kNothing);
  }

  const std::string target = platform::to_native_path(args->target);
  int error = 0;
  const platform::PrivateFolder work(folder_of(target), work_folder_prefix(target), &error);
  if (!work.made()) {
    std::printf("export: no file can be made beside %s: %s\n", target.c_str(), std::strerror(error));
    return finish(args, failed(args, failure_in_folder(folder_of(target), error)));
  }
  ProgressReport report(args);
  AviFill fill(args, playback.get(), work, report);
  ExportOutcome outcome = fill.run();
  playback.reset();
  args->stopped_early = fill.stopped();
  if (outcome == ExportOutcome::kNothing && !fill.stopped())
    std::printf("export: the recording %s of channel %d holds no key frame with parameter sets: nothing to "
                "export\n",
                request.name, request.channel);
  // Nothing to export, or an AVI that could not be written whole: it plays
  // nowhere, so it goes with the work folder (once the reason was seen).
  if (outcome == ExportOutcome::kFailed) failed(args, failure_in_folder(folder_of(target), 0));
  if (outcome != ExportOutcome::kExported) return finish(args, outcome);
  // A stop in the reading is answered by converting what was read; only a
  // further one stops the converter.
  if (args->stopped_early) args->stop_requested.store(0);
  report(kExportReadingPercent);
  outcome = convert_to_mp4(args, work, target, request.end_ms - request.start_ms, report);
  if (outcome == ExportOutcome::kExported) report(100);
  // The whole AVI is worth keeping when no MP4 was kept; on a full disk it
  // would only keep the disk full.
  const bool keep = outcome == ExportOutcome::kFailed && args->failure != ExportFailure::kDiskFull &&
                    args->kept_mp4.empty() && work.file_size(kWorkAvi) > 0;
  if (keep)
    args->kept_avi = keep_beside_target(work, kWorkAvi, target, ".avi");
  else
    remove_work_file(work, kWorkAvi);
  return finish(args, outcome);
}

void* export_thread(void* args) {
  export_run(static_cast<ExportThreadArgs*>(args));
  return nullptr;
}

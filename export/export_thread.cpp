#include "export/export_thread.h"

#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "capture/channel_lifecycle.h"
#include "capture/g711_alaw.h"
#include "capture/snapshot_thumbnail.h"
#include "export/avi_writer.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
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

// The export's own folder, made beside the target (so that its files can
// be renamed onto the target's folder) and open to the user alone: the AVI,
// the converter's output and its progress are made in it, where nobody else
// can put a file or a link in their place, even when the target's folder is
// one that others may write. It goes, with what is left in it, when the
// object does.
class WorkFolder {
 public:
  // Empty path(), with the system's error in *error, when it cannot be made.
  WorkFolder(const std::string& target, int* error) {
    std::string pattern = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
    if (mkdtemp(pattern.data()))
      path_ = pattern;
    else
      *error = errno;
  }
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string avi() const { return path_ + "/export.avi"; }
  std::string mp4() const { return path_ + "/export.mp4"; }
  std::string progress() const { return path_ + "/progress.txt"; }

 private:
  static std::string name_of(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

  std::string path_;
};

// Puts the AVI beside the target for the user, as "<target>.avi", or
// "<target>(N).avi" when that name is taken: a file of that name, the
// user's or anyone's, is never replaced. The name it got, or empty.
std::string keep_beside_target(const std::string& avi, const std::string& target) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Appended piece by piece: GCC 12 misreads "text" + std::string as an
    // overlapping copy and warns (-Wrestrict).
    std::string name = target;
    if (attempt) name.append("(").append(std::to_string(attempt)).append(")");
    name.append(".avi");
    if (MoveFileA(avi.c_str(), name.c_str())) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  std::printf("export: the AVI could not be kept beside %s\n", target.c_str());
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

void remove_file(const std::string& path) {
  if (path.empty()) return;
  if (DeleteFileA(path.c_str()))
    std::printf("unlink file is %s OK!\n", path.c_str());
  else
    std::printf("unlink file  %s  error !\n", path.c_str());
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
  AviFill(ExportThreadArgs* args, PlaybackHandle* playback, std::string avi_path, ProgressReport& report)
      : args_(args), playback_(playback), avi_path_(std::move(avi_path)), report_(report) {}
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
        std::printf("export: the AVI %s could not be written (%d)\n", avi_path_.c_str(), rc);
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
    writer_ = avi_recorder_open(avi_path_.c_str(), frame, offset);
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
  std::string avi_path_;
  ProgressReport& report_;
  AviRecorder* writer_ = nullptr;
  bool stopped_ = false;
};

// Follows the converter's progress file on a thread of its own while the
// converter runs, and turns the time it has reached into percent (short of
// 100, which only its successful end gives).
class ConverterWatch {
 public:
  ConverterWatch(std::string path, uint32_t duration_ms, ProgressReport& report)
      : path_(std::move(path)), duration_ms_(duration_ms), report_(report), thread_([this] { watch(); }) {}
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
      std::ifstream in(path_);
      std::stringstream text;
      text << in.rdbuf();
      int64_t reached = export_converter_time_ms(text.str());
      if (reached < 0) continue;
      const int span = 99 - kExportReadingPercent;
      report_(kExportReadingPercent + int(std::min<int64_t>(reached, duration_ms_) * span / duration_ms_));
    }
  }

  std::string path_;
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

// Remuxes the work folder's AVI into "<target>.mp4": the converter writes
// into the work folder, and its output replaces the target only when it is
// there and not empty. A stop request kills the converter. The target is
// untouched unless the result is kExported.
ExportOutcome convert_to_mp4(ExportThreadArgs* args, const WorkFolder& work, const std::string& target,
                             uint32_t duration_ms, ProgressReport& report) {
  const std::string folder = folder_of(target);
  int status;
  {
    ConverterWatch watch(work.progress(), duration_ms, report);
    status = platform::run_program(thumbnail_converter_program(),
                                   export_converter_args(work.avi(), work.mp4(), work.progress()),
                                   kExportConverterTimeoutMs, nullptr,
                                   [args] { return args->stop_requested.load() != 0; });
  }
  if (status == platform::kProcessStopped) {
    std::printf("export: cancelled while converting for %s\n", target.c_str());
    return ExportOutcome::kCancelled;
  }
  // The output must be there, not empty, when the converter ends: a target
  // folder that went away meanwhile (a stick pulled out) takes it along.
  const bool made = status == 0 && platform::file_size(work.mp4()) > 0;
  std::error_code rename_error;
  if (made) std::filesystem::rename(work.mp4(), target + ".mp4", rename_error);
  if (made && !rename_error) return ExportOutcome::kExported;
  ExportFailure failure = ExportFailure::kConverterFailed;
  if (status == platform::kProcessStartFailed)
    failure = ExportFailure::kConverterMissing;
  else if (disk_full(folder))
    failure = ExportFailure::kDiskFull;
  else if (!folder_writable(folder))
    failure = ExportFailure::kFolderNotWritable;
  std::printf("export: the converter failed (%d%s%s) for %s\n", status, rename_error ? ", " : "",
              rename_error ? rename_error.message().c_str() : "", target.c_str());
  return failed(args, failure);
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

std::string export_target_of(const std::string& chosen_path) {
  const size_t n = chosen_path.size();
  if (n > 4 && strcasecmp(chosen_path.c_str() + n - 4, ".mp4") == 0) return chosen_path.substr(0, n - 4);
  return chosen_path;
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
  WorkFolder work(target, &error);
  if (work.path().empty()) {
    std::printf("export: no file can be made beside %s: %s\n", target.c_str(), std::strerror(error));
    return finish(args, failed(args, failure_in_folder(folder_of(target), error)));
  }
  ProgressReport report(args);
  AviFill fill(args, playback.get(), work.avi(), report);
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
  // The whole AVI is worth keeping when only the conversion failed; on a
  // full disk it would only keep the disk full.
  const bool keep = outcome == ExportOutcome::kFailed && args->failure != ExportFailure::kDiskFull &&
                    platform::file_size(work.avi()) > 0;
  if (keep)
    args->kept_avi = keep_beside_target(work.avi(), target);
  else
    remove_file(work.avi());
  return finish(args, outcome);
}

void* export_thread(void* args) {
  export_run(static_cast<ExportThreadArgs*>(args));
  return nullptr;
}

// What the export tests share: a real recording made by a channel on a
// virtual camera with sound, the files it left, stand-ins for the
// converter, and ffprobe's view of an exported file.
#pragma once
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/process.h"
#include "store/config_files.h"
#include "store/record_queries.h"
#include "tests/support/temp_dir.h"

namespace export_support {

// Starts `channel` on the virtual camera, recording always, with one key
// frame a second. False when the channel would not start.
inline bool start_recording(int channel) {
  CameraRecord& camera = camera_table[channel];
  camera = CameraRecord{};
  camera.type = kCameraPc;
  camera_record_defaults(&camera);
  std::snprintf(camera.name, sizeof camera.name, "%s", "Export Cam");
  camera.source.pc.device_number = 1;
  camera.main_stream.key_interval = 1;
  camera.record_schedule.mode = kScheduleAlways;
  return start_channel(channel) == 0 && channel_runtime_table[channel].recorder;
}

// Records `seconds` of the virtual camera on `channel` and stops the
// channel (its file is closed whole). False when the channel would not
// start.
inline bool record_channel(int channel, int seconds) {
  if (!start_recording(channel)) return false;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop_channel(channel);
  return true;
}

// The camera the export tests record from, as the virtual cameras are named.
constexpr const char* kVirtualCamera = "Export Cam=testsrc2=size=320x240:rate=15,format=yuyv422";

inline void use_virtual_camera_with_sound() {
  setenv("TARNWICK_VIRTUAL_CAMERAS", kVirtualCamera, 1);
  setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
}

inline void forget_virtual_camera() {
  unsetenv("TARNWICK_VIRTUAL_CAMERAS");
  unsetenv("TARNWICK_VIRTUAL_AUDIO");
}

// Today's recording files of a channel, as the export lists them.
inline std::vector<RecordFileInfo> todays_files(const char* record_root, int channel) {
  time_t now = time(nullptr);
  tm day{};
  localtime_r(&now, &day);
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  std::vector<RecordFileInfo> files(1024);
  int32_t count = 0;
  nvr_avplayback_getrecordfilelist(channel, record_root, name, name, 0, 86400000u, files.data(),
                                   int(files.size()), &count);
  files.resize(size_t(count));
  return files;
}

// A folder the export cannot write in. Its mode stops a user; for root,
// whom the mode does not stop, the folder is bound read-only onto itself in
// a mount namespace of the calling thread's own (threads it starts later
// share it; nothing outside the test sees it). ready() is false where
// neither works.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) {
    chmod(path.c_str(), 0555);
    if (access(path.c_str(), W_OK) != 0) return;
    bound_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (bound_) mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
  }
  ~ReadOnlyFolder() {
    if (bound_) umount2(path_.c_str(), MNT_DETACH);
    chmod(path_.c_str(), 0700);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ready() const { return access(path_.c_str(), W_OK) != 0; }

 private:
  std::string path_;
  bool bound_ = false;
};

// A tmpfs of `size` (as mount takes it, "64k") on `path`, in a mount
// namespace of the calling thread's own. mounted() is false without the
// right to mount.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const char* size) : path_(path) {
    const std::string options = std::string("size=") + size;
    mounted_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tarnwick-export-test", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// No converter anywhere: the program folder holds none and the search path
// leads to an empty folder, until the object goes.
class NoConverter {
 public:
  NoConverter() {
    if (const char* path = getenv("PATH")) had_path_ = true, old_path_ = path;
    setenv("PATH", empty_.path().c_str(), 1);
    set_program_folder(empty_.path().c_str());
  }
  ~NoConverter() {
    if (had_path_) setenv("PATH", old_path_.c_str(), 1);
    else unsetenv("PATH");
  }
  NoConverter(const NoConverter&) = delete;
  NoConverter& operator=(const NoConverter&) = delete;

 private:
  testing_support::TempDir empty_;
  std::string old_path_;
  bool had_path_ = false;
};

// A converter in `folder` (as "ffmpeg") made of a shell script's body.
inline void write_converter(const std::string& folder, const std::string& body) {
  std::string path = folder + "/ffmpeg";
  std::string script = "#!/bin/sh\n" + body + "\n";
  testing_support::write_file(path, std::vector<uint8_t>(script.begin(), script.end()));
  chmod(path.c_str(), 0755);
}

// The streams ffprobe finds ("video h264", "audio aac 48000") and the
// duration in seconds (negative when it could not read the file).
struct Probe {
  std::vector<std::string> streams;
  double duration = -1;
};

inline Probe probe(const std::string& path) {
  std::string out;
  Probe p;
  int rc = platform::run_program(
      "ffprobe",
      {"-v", "error", "-show_entries", "stream=codec_type,codec_name,sample_rate:format=duration", "-of",
       "default=noprint_wrappers=1", "file:" + path},
      60000, &out);
  if (rc != 0) return p;
  std::map<std::string, std::string> stream;
  size_t at = 0;
  auto flush = [&] {
    if (stream.empty()) return;
    std::string s = stream["codec_type"] + " " + stream["codec_name"];
    if (stream["codec_type"] == "audio") s += " " + stream["sample_rate"];
    p.streams.push_back(s);
    stream.clear();
  };
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "duration") {
      flush();
      p.duration = std::atof(value.c_str());
    } else {
      if (key == "codec_name" && stream.count("codec_name")) flush();
      stream[key] = value;
    }
  }
  flush();
  return p;
}

// Someone else who may write a folder (a shared one) and swaps every new
// file that appears there for a link to `victim`, a file of the user's: a
// program that then opens the file by its name writes into the victim.
// Links and folders are left alone.
class LinkPlanter {
 public:
  LinkPlanter(const std::string& folder, const std::string& victim) : folder_(folder), victim_(victim) {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0)
      thread_ = std::thread([this] { run(); });
  }
  ~LinkPlanter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (watch_ >= 0) close(watch_);
  }
  LinkPlanter(const LinkPlanter&) = delete;
  LinkPlanter& operator=(const LinkPlanter&) = delete;
  bool watching() const { return thread_.joinable(); }
  // Files swapped so far.
  int planted() const { return planted_; }

 private:
  void run() {
    alignas(inotify_event) char buffer[4096];
    while (!stop_) {
      pollfd p{watch_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(watch_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
        plant(folder_ + "/" + event->name);
      }
    }
  }
  void plant(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::string link = folder_ + "/.planted-link";
    unlink(link.c_str());
    if (symlink(victim_.c_str(), link.c_str()) == 0 && rename(link.c_str(), path.c_str()) == 0) ++planted_;
  }

  std::string folder_, victim_;
  int watch_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> planted_{0};
  std::thread thread_;
};

// Someone else who may write a folder without the sticky bit (a group
// folder, one made with chmod 777): as soon as a hidden work folder appears
// there and is used, they rename it into `aside` and put a folder of theirs
// under its name, holding links named as the export's files ("export.avi",
// "export.mp4", "progress.txt") to `victims` (files of the user's, in that
// order). A program that reaches its files by the folder's name then writes
// into the victims.
//
// Or, with kTargetFolder, someone who may write the folder above `folder`
// renames `folder` itself into `aside` at that moment and puts a link to
// victims[0] (a folder of the user's) under its name: a program that moves
// its results out by the target's path then puts them into that folder.
class FolderSwapper {
 public:
  static constexpr const char* kNames[3] = {"export.avi", "export.mp4", "progress.txt"};
  static constexpr uid_t kOtherUser = 12345;
  enum Swapped { kWorkFolder, kTargetFolder };

  FolderSwapper(const std::string& folder, const std::string& aside, const std::vector<std::string>& victims,
                Swapped swapped = kWorkFolder)
      : folder_(folder), aside_(aside), victims_(victims), swapped_folder_(swapped) {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, folder.c_str(), IN_CREATE) >= 0)
      thread_ = std::thread([this] { run(); });
  }
  ~FolderSwapper() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (watch_ >= 0) close(watch_);
  }
  FolderSwapper(const FolderSwapper&) = delete;
  FolderSwapper& operator=(const FolderSwapper&) = delete;
  bool watching() const { return thread_.joinable(); }
  // Where the swapped folder went ("<aside>/moved"); empty until it was
  // swapped.
  std::string moved() const { return swapped_ ? aside_ + "/moved" : std::string(); }
  // The folder of theirs now under the work folder's name.
  std::string planted() const { return planted_; }

 private:
  void run() {
    alignas(inotify_event) char buffer[4096];
    int inner = -1;  // the watch on the new work folder
    std::string work;
    while (!stop_ && !swapped_) {
      pollfd p{watch_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(watch_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n && !swapped_;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (inner < 0 && event->len > 0 && (event->mask & IN_ISDIR)) {
          work = folder_ + "/" + event->name;
          inner = inotify_add_watch(watch_, work.c_str(), IN_CREATE | IN_OPEN);
        } else if (inner >= 0 && event->wd == inner) {
          swap(work);  // the folder is in use: its first file, or it was opened
        }
      }
    }
  }
  void swap(const std::string& work) {
    if (swapped_folder_ == kTargetFolder) {
      if (rename(folder_.c_str(), (aside_ + "/moved").c_str()) != 0 ||
          symlink(victims_.at(0).c_str(), folder_.c_str()) != 0)
        return;
      planted_ = folder_;
      swapped_ = true;
      return;
    }
    if (rename(work.c_str(), (aside_ + "/moved").c_str()) != 0 || mkdir(work.c_str(), 0755) != 0) return;
    for (size_t i = 0; i < victims_.size() && i < 3; ++i)
      symlink(victims_[i].c_str(), (work + "/" + kNames[i]).c_str());
    if (geteuid() == 0) lchown(work.c_str(), kOtherUser, kOtherUser);
    planted_ = work;
    swapped_ = true;
  }

  std::string folder_, aside_;
  std::vector<std::string> victims_;
  Swapped swapped_folder_;
  std::string planted_;
  int watch_ = -1;
  std::atomic<bool> stop_{false}, swapped_{false};
  std::thread thread_;
};

// A target the user may not replace: "<folder>/<name>", a file of another
// user in a folder of theirs with the sticky bit (as /tmp has), and the
// calling thread (and the converter it starts) without the right that lets
// root replace it anyway. ready() is false where that cannot be made (not
// root).
class TargetOfAnotherUser {
 public:
  TargetOfAnotherUser(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
      : path_(folder + "/" + name) {
    if (geteuid() != 0 || chmod(folder.c_str(), 01777) != 0) return;
    testing_support::write_file(path_, bytes);
    if (chown(folder.c_str(), FolderSwapper::kOtherUser, FolderSwapper::kOtherUser) != 0 ||
        chown(path_.c_str(), FolderSwapper::kOtherUser, FolderSwapper::kOtherUser) != 0)
      return;
    ready_ = set_owner_override(false);
  }
  ~TargetOfAnotherUser() {
    if (ready_) set_owner_override(true);
  }
  TargetOfAnotherUser(const TargetOfAnotherUser&) = delete;
  TargetOfAnotherUser& operator=(const TargetOfAnotherUser&) = delete;
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }

 private:
  // CAP_FOWNER in the calling thread's effective set (capabilities are
  // per thread; it stays permitted, so it can be taken up again).
  static bool set_owner_override(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    if (on) data[0].effective |= 1u << CAP_FOWNER;
    else data[0].effective &= ~(1u << CAP_FOWNER);
    return syscall(SYS_capset, &header, data) == 0;
  }

  std::string path_;
  bool ready_ = false;
};

inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace export_support

#include "store/record_quota.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "store/config_files.h"
#include "store/failure_episode.h"
#include "store/time_and_folders.h"

namespace {

constexpr int kTailLength = 20;  // "YYY-MM-DD/HHMMSS.mda"

std::atomic<bool> quota_thread_running{false};
std::atomic<bool> quota_thread_stop{false};
pthread_t quota_thread;

std::string recording_root() {
  char root[512] = "";
  sysconf_get_root(root);
  return root;
}

void remove_empty_day_folder(const std::string& day_folder) {
  std::string index = day_folder + "record.idx";
  if (DeleteFileA(index.c_str()))
    printf("unlink file temp %s OK !\n", index.c_str());
  else
    printf("unlink file temp %s error !\n", index.c_str());
  RemoveDirectoryA(day_folder.c_str());
}

// The recording files of one channel, oldest first: day folders in name
// order, and in each the recording files in name order. Only as much is
// listed as a pass asks for. A day folder without any content is removed
// when it is met.
class ChannelRecordings {
 public:
  ChannelRecordings(const std::string& root, int channel) {
    if (channel < 0 || channel >= kMaxChannels) return;
    char folder[1100];
    snprintf(folder, sizeof folder, "%s/%s/chl%d/", root.c_str(), "record", channel);
    channel_folder_ = folder;
    for (const platform::DirEntry& e : platform::list_directory(channel_folder_))
      if (e.is_dir && is_day_folder_name(e.name)) days_.push_back(e.name);
  }

  // The next file, or false when the channel has no more.
  bool next(std::string* path) {
    while (file_ == files_.size()) {
      if (day_ == days_.size()) return false;
      open_day(days_[day_++]);
    }
    *path = day_folder_ + files_[file_++];
    return true;
  }

 private:
  void open_day(const std::string& name) {
    printf("dir name is %s\n", name.c_str());
    day_folder_ = channel_folder_ + name + "/";
    files_.clear();
    file_ = 0;
    bool has_content = false;
    for (const platform::DirEntry& e : platform::list_directory(day_folder_)) {
      printf("file name is %s\n", e.name.c_str());
      if (e.name == "record.idx") continue;
      has_content = true;
      if (!e.is_dir && is_recording_file_name(e.name)) files_.push_back(e.name);
    }
    if (!has_content) remove_empty_day_folder(day_folder_);
  }

  std::string channel_folder_;
  std::vector<std::string> days_;
  size_t day_ = 0;
  std::string day_folder_;
  std::vector<std::string> files_;
  size_t file_ = 0;
};

// A run of passes that found the limit passed and nothing they could delete.
FailureEpisode nothing_deletable;
// A run of passes that found the disk nearly full by something other than
// the recordings here.
FailureEpisode filled_by_others;
// The recording root of the last pass, and the one before a change of the
// root in this run: its recordings stay behind on their disk.
std::string last_root;
std::string earlier_root;

std::string tail_of(const std::string& path) {
  return path.size() > kTailLength ? path.substr(path.size() - kTailLength) : path;
}

void* record_quota_thread(void*) {
  int64_t last = platform::now_epoch_ms() / 1000;
  while (!quota_thread_stop.load()) {
    int64_t now = platform::now_epoch_ms() / 1000;
    if (now - last < kQuotaPassSeconds && last - now < kQuotaPassSeconds) {
      Sleep(1000);
      continue;
    }
    last = now;
    record_quota_pass();
    Sleep(500);
  }
  return nullptr;
}

}  // namespace

int start_record_quota_thread() {
  if (quota_thread_running.exchange(true)) return 0;
  quota_thread_stop = false;
  if (pthread_create(&quota_thread, nullptr, record_quota_thread, nullptr) != 0) {
    quota_thread_running = false;
    return -1;
  }
  return 0;
}

void stop_record_quota_thread() {
  if (!quota_thread_running.load()) return;
  quota_thread_stop = true;
  pthread_join(quota_thread, nullptr);
  quota_thread_running = false;
}

int free_disk_mb(uint64_t* free_mb) {
  uint64_t bytes = 0;
  *free_mb = platform::disk_free_bytes(recording_root(), &bytes) ? bytes >> 20 : UINT64_MAX;
  return 0;
}

int folder_size_kb(const std::string& folder, uint64_t* total_kb) {
  for (const platform::DirEntry& e : platform::list_directory(folder)) {
    if (!e.is_dir)
      *total_kb += e.allocated >> 10;
    else if (e.name[0] != '.')
      folder_size_kb(folder + "/" + e.name, total_kb);
  }
  return 0;
}

int record_used_mb(uint64_t* used_mb) {
  uint64_t kb = 0;
  folder_size_kb(recording_root() + "/record", &kb);
  *used_mb = kb >> 10;
  return 0;
}

int record_quota_mb(uint64_t* quota_mb) {
  int32_t quota_gb = 0;
  sysconf_get_quota_gb(&quota_gb);
  *quota_mb = quota_gb > 0 ? uint64_t(quota_gb) << 10 : 0;
  return 0;
}

int oldest_file_of_channel(const std::string& root, int channel, std::string* path) {
  if (channel < 0 || channel >= kMaxChannels) return -1;
  int found = ChannelRecordings(root, channel).next(path) ? 1 : 0;
  printf("channelNO %d total record file num is %d lockedfile num is %d \n", channel + 1, found, 0);
  return found ? 0 : -1;
}

int delete_file_logged(const std::string& path) {
  if (!PathFileExistsA(path.c_str())) return 0;
  if (DeleteFileA(path.c_str()))
    printf("unlink file is %s OK!\n", path.c_str());
  else
    printf("unlink file  %s  error !\n", path.c_str());
  return 0;
}

namespace {

// The channel whose next file is the oldest (the lowest path tail; on equal
// tails the lower channel), or -1 when no channel has one left.
int channel_of_oldest(const std::vector<std::string>& next_files) {
  int chosen = -1;
  for (int channel = 0; channel < int(next_files.size()); ++channel) {
    if (next_files[channel].empty()) continue;
    if (chosen < 0 || tail_of(next_files[channel]) < tail_of(next_files[chosen])) chosen = channel;
  }
  return chosen;
}

// Deletes the oldest recording that nobody holds open; true when one went.
// A file in use (being recorded, or played back) is passed over and the
// next-oldest is taken, so one busy channel never stops the clean-up.
bool delete_oldest_deletable(const std::string& root, int* in_use) {
  std::vector<ChannelRecordings> channels;
  std::vector<std::string> next_files(kMaxChannels);
  for (int channel = 0; channel < kMaxChannels; ++channel) {
    channels.emplace_back(root, channel);
    if (!channels[channel].next(&next_files[channel])) next_files[channel].clear();
  }
  for (int channel; (channel = channel_of_oldest(next_files)) >= 0;) {
    const std::string& path = next_files[channel];
    if (DeleteFileA(path.c_str())) {
      printf("unlink file is %s OK!\n", path.c_str());
      return true;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION)
      ++*in_use;
    else
      printf("unlink file  %s  error !\n", path.c_str());
    if (!channels[channel].next(&next_files[channel])) next_files[channel].clear();
  }
  return false;
}

void note_root(const std::string& root) {
  if (!last_root.empty() && last_root != root) earlier_root = last_root;
  last_root = root;
}

std::string gigabytes(uint64_t mb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(mb) / 1024.0);
  return text;
}

// The earlier recording folder, when its recordings take room on the disk
// of `root`: ", the earlier folder <path> holds N GB of it".
std::string earlier_folder_share(const std::string& root) {
  if (earlier_root.empty() || earlier_root == root || !platform::same_disk(earlier_root, root)) return "";
  uint64_t kb = 0;
  folder_size_kb(earlier_root + "/record", &kb);
  if (kb == 0) return "";
  return " (the earlier recording folder " + earlier_root + " holds " + gigabytes(kb >> 10) + " of it)";
}

// Says once, while the disk stays nearly full, that not the recordings
// here fill it: the quota then deletes the newest recordings, and the
// user is the one who can free the disk.
void tell_when_others_fill_the_disk(const QuotaPassInputs& in) {
  const bool nearly_full = filled_by_others.active() ? in.free_mb < kRoomAgainMb : in.free_mb < kMinFreeDiskMb;
  const bool others_take_most =
      in.disk_mb > in.free_mb && in.used_mb * 2 < in.disk_mb - in.free_mb;
  if (!nearly_full || !others_take_most) {
    filled_by_others.end();
    return;
  }
  if (!filled_by_others.begin()) return;
  std::printf("record quota: the disk is nearly full, not by this folder's recordings: %s here, %s free; "
              "only the newest recordings are kept%s\n",
              gigabytes(in.used_mb).c_str(), gigabytes(in.free_mb).c_str(), earlier_folder_share(in.root).c_str());
  std::fflush(stdout);
}

}  // namespace

int record_quota_pass_with(const QuotaPassInputs& in) {
  note_root(in.root);
  tell_when_others_fill_the_disk(in);
  bool disk_low = in.free_mb < kMinFreeDiskMb;
  bool over_quota = in.quota_mb > 0 && in.used_mb >= in.quota_mb;
  if (!disk_low && !over_quota) {
    nothing_deletable.end();
    return 0;
  }
  int in_use = 0;
  if (delete_oldest_deletable(in.root, &in_use)) {
    nothing_deletable.end();
    return 1;
  }
  if (nothing_deletable.begin())
    printf("record quota: %s, but no recording can be deleted (%d in use)\n",
           disk_low ? "the disk is nearly full" : "the recordings passed the quota", in_use);
  return 0;
}

int record_quota_pass() {
  QuotaPassInputs in;
  in.root = recording_root();
  free_disk_mb(&in.free_mb);
  uint64_t disk_bytes = 0;
  if (platform::disk_size_bytes(in.root, &disk_bytes)) in.disk_mb = disk_bytes >> 20;
  record_quota_mb(&in.quota_mb);
  record_used_mb(&in.used_mb);
  return record_quota_pass_with(in);
}

// The storage quota clean-up. A background thread compares, every 30
// seconds, the free space of the recording disk and the size of the
// recordings with their limits, and when either is reached deletes the one
// oldest recording file over all sixteen channels that nobody holds open
// (a file being recorded or played back is passed over, and the next-oldest
// goes instead). When nothing can be deleted that is said once, until a
// pass deletes something again or the limits are met. When the disk runs
// low while the recordings here take the lesser part of what is used on it
// (the earlier recording folder, or another program, filled it), the newest
// recordings go all the same; that is said once, until the disk has room
// again or the recordings here take most of it.
//
// Layout it works on (see record_container.h): <root>/record/chl<N>/
// YYYY-MM-DD/HHMMSS.mda beside one record.idx per day folder.
#pragma once
#include <cstdint>
#include <string>

// Below this much free space (MiB) the oldest recording goes.
constexpr uint64_t kMinFreeDiskMb = 128;
constexpr int kQuotaPassSeconds = 30;

// Starts the clean-up thread (detached); its first pass runs 30 seconds
// later. Returns 0. A second call while it runs does nothing.
int start_record_quota_thread();
// Stops the thread and waits for it; the running program never needs it.
void stop_record_quota_thread();

// Free space of the recording disk in MiB; when it cannot be told the disk
// counts as unlimited (UINT64_MAX), so that only the quota decides.
int free_disk_mb(uint64_t* free_mb);
// Above this much free space (MiB) a disk filled by something else has
// room again.
constexpr uint64_t kRoomAgainMb = 1024;
// What <root>/record takes on disk in MiB, the sum of every file's whole
// KiB of allocated blocks. A recording's index area is reserved but mostly
// never written (sparse), so its apparent size would count it up to 26
// times over.
int record_used_mb(uint64_t* used_mb);
// The configured quota in MiB; 0 when the quota is off (quota_gb <= 0).
int record_quota_mb(uint64_t* quota_mb);
// Adds the disk space in KiB that every file below `folder` takes (its
// allocated blocks, each file truncated to whole KiB on its own); folders
// whose name begins with '.' are skipped.
int folder_size_kb(const std::string& folder, uint64_t* total_kb);

// The channel's oldest recording file below `root` (the recording root, not
// its "record" folder): 0 and its path, or -1 when it has none. Day folders
// that hold nothing but their index are removed on the way.
int oldest_file_of_channel(const std::string& root, int channel, std::string* path);
// Deletes an existing file, unless someone holds it open, and says so.
int delete_file_logged(const std::string& path);

// The limits one pass decides by.
struct QuotaPassInputs {
  std::string root;
  uint64_t free_mb = UINT64_MAX;
  uint64_t used_mb = 0;
  uint64_t quota_mb = 0;  // 0 = no quota
  uint64_t disk_mb = 0;   // size of the recording disk; 0 = unknown
};

// One pass with the limits read now (root and quota from the system
// configuration, free space from the disk). Returns 1 when a file was
// deleted, 0 otherwise.
int record_quota_pass();
// One pass with the given limits.
int record_quota_pass_with(const QuotaPassInputs& inputs);

/*
 * Keeps a channel's motion state on the heap behind a MotionDetector table and runs in two
 * threads. detect_motion runs on the capture thread: it primes on the first picture or a size
 * change, skips pictures whose raw number repeats, and, while the schedule is active and the
 * interval has passed, counts changed groups against the stored picture and hands a copy to the
 * snapshot worker. save_snapshot runs on that worker: it converts the picture to RGB, makes the
 * folder and room in it, then writes the JPEG and its thumbnails. Only the root and the config are
 * shared with other threads, under the state's mutex.
 */
#include "capture/motion_detector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "capture/motion_compare.h"
#include "capture/raw_picture_number.h"
#include "capture/snapshot_jpeg.h"
#include "capture/snapshot_thumbnail.h"
#include "capture/snapshot_worker.h"
#include "platform/base/files.h"
#include "store/time_and_folders.h"

namespace {

// The state behind table->state. The fields from `previous` to `last_snapshot_time` are touched
// only on the capture thread (by detect_motion and take_snapshot) once create returns, and the
// failure episodes only by save_snapshot on the worker, so they are used without the lock.
struct DetectorState {
  int channel = 0;
  // Guards the root and the config: the settings page, the watchdog and
  // the viewers' queries reach them from other threads than the capture's.
  std::mutex lock;
  char snapshot_root[kSnapshotRootSize] = {};
  MotionConfig config = {};
  // Allocated once at kMotionPictureCapacity bytes by create; detect_motion refuses longer
  // pictures, so every accepted picture fits without reallocating.
  std::unique_ptr<uint8_t[]> previous;
  int previous_width = 0;
  int previous_height = 0;
  int previous_length = 0;
  uint64_t previous_number = 0;  // raw picture number of the previous picture
  bool has_previous = false;
  int64_t last_snapshot_time = 0;  // seconds since 1970
  // Snapshot failures repeat with every snapshot while the disk is full:
  // each kind is logged once until a snapshot is saved again.
  FailureEpisode folder_failure;
  FailureEpisode write_failure;
  // Saves the snapshots; last, so that it stops before the rest goes.
  SnapshotWorker saver;
};

DetectorState* state_of(void* state) { return static_cast<DetectorState*>(state); }

// Copies the whole fixed-size buffer under the lock, so callers then use the root without holding
// the mutex during disk work.
void read_snapshot_root(DetectorState& s, char* out) {
  std::lock_guard<std::mutex> guard(s.lock);
  std::memcpy(out, s.snapshot_root, kSnapshotRootSize);
}

// snprintf returns the length it wanted to write: with a 509-character root, "root/md" needs 512
// characters, n is 512 and the root is refused, because the terminator would not fit.
bool snapshot_root_of(const char* root, char* out) {
  if (!root) return false;
  int n = std::snprintf(out, kSnapshotRootSize, "%s/%s", root, "md");
  return n >= 0 && n < kSnapshotRootSize;
}

// Floors milliseconds to whole seconds, also before 1970: -1500 ms gives -1 by division with
// remainder -500, so the result is -2; 1500 ms gives 1.
int64_t seconds_of(const platform::LocalTime& time) {
  return time.epoch_ms / 1000 - (time.epoch_ms % 1000 < 0 ? 1 : 0);
}

void delete_failed_file(const std::string& path) {
  if (PathFileExistsA(path.c_str())) DeleteFileA(path.c_str());
}

// At most two files are removed per snapshot, so a folder far over the limit shrinks by no more
// than two per call.
void make_room_in_folder(const char* snapshot_root, int channel) {
  if (QueryMDFileNum(snapshot_root, channel) <= kSnapshotFolderFileLimit) return;
  std::printf("RemoveTheOldestMDFile  .....\n");
  RemoveTheOldestMDFile(snapshot_root, channel);
  if (QueryMDFileNum(snapshot_root, channel) > kSnapshotFolderFileLimit)
    RemoveTheOldestMDFile(snapshot_root, channel);
}

// The picture, a full-size copy as its thumbnail, then the converter's
// 320x240 thumbnail over the copy. A picture that could not be written
// whole is removed, so that no viewer is offered a broken snapshot. Runs on
// the detector's snapshot worker.
void save_snapshot(DetectorState& s, const platform::LocalTime& now, int width, int height,
                   const uint8_t* data, int length) {
  std::unique_ptr<uint8_t[]> rgb = yv12_to_rgb24(width, height, data, length);
  if (!rgb) {
    std::printf("motion snapshot: no picture of %dx%d from %d bytes\n", width, height, length);
    return;
  }
  // The root is read once, so a concurrent motion_set_root cannot put the folder and the files of
  // one snapshot under different roots.
  char root[kSnapshotRootSize];
  read_snapshot_root(s, root);
  std::string folder = snapshot_folder_of(root, s.channel);
  // A failed folder is only logged; the writes below are still tried, and their failure is
  // reported as a write failure.
  if (make_dirs(folder.c_str()) != 0) {
    if (s.folder_failure.begin()) std::printf("creat dir %s error !!!\n", folder.c_str());
  } else {
    s.folder_failure.end();
  }
  make_room_in_folder(root, s.channel);

  char stamp[kSnapshotStampLength + 1];
  snapshot_stamp_of(now, stamp);
  const std::string picture = folder + stamp + ".jpg";
  const std::string thumbnail = thumbnail_path_of(picture);
  // A failed picture returns before the thumbnail, so no thumbnail is written without its picture.
  if (write_snapshot_jpeg(picture.c_str(), rgb.get(), width, height) != 0) {
    if (s.write_failure.begin()) std::printf("motion snapshot %s not written\n", picture.c_str());
    delete_failed_file(picture);
    return;
  }
  // A failed thumbnail leaves the picture in place; the write episode ends only when both files
  // were written.
  if (write_snapshot_jpeg(thumbnail.c_str(), rgb.get(), width, height) != 0) {
    if (s.write_failure.begin()) std::printf("motion snapshot %s not written\n", thumbnail.c_str());
    delete_failed_file(thumbnail);
  } else {
    s.write_failure.end();
  }
  // The RGB buffer is released before the converter runs, which may take up to
  // kThumbnailConverterTimeoutMs.
  rgb.reset();
  make_snapshot_thumbnail(picture, kThumbnailConverterTimeoutMs);
}

// Hands a copy of the picture to the snapshot worker: the capture thread
// never waits for the JPEG files or the converter.
void take_snapshot(DetectorState& s, const platform::LocalTime& now, int width, int height,
                   const uint8_t* data, int length) {
  // Set before the copy is tried, so even a copy that fails for lack of memory starts a new
  // interval.
  s.last_snapshot_time = seconds_of(now);
  std::shared_ptr<std::vector<uint8_t>> picture;
  try {
    // The capture reuses `data` after detect_motion returns, so the worker gets its own copy; the
    // shared_ptr lets the task be copied without copying the pixels.
    picture = std::make_shared<std::vector<uint8_t>>(data, data + length);
  } catch (const std::bad_alloc&) {
    std::printf("motion snapshot: no memory for a copy of the picture\n");
    return;
  }
  s.saver.post([&s, now, width, height, picture] {
    save_snapshot(s, now, width, height, picture->data(), int(picture->size()));
  });
}

void prime(DetectorState& s, int width, int height, const uint8_t* data, int length) {
  std::memcpy(s.previous.get(), data, size_t(length));
  s.previous_width = width;
  s.previous_height = height;
  s.previous_length = length;
  // Recording the number lets detect_motion recognise the same raw picture handed on again.
  s.previous_number = raw_picture_number();
  s.has_previous = true;
}

bool same_size_as_previous(const DetectorState& s, int width, int height, int length) {
  return s.previous_width == width && s.previous_height == height && s.previous_length == length;
}

}  // namespace

// The table comes from calloc and the state from nothrow new, so a failure of either, or of the
// previous-picture buffer, frees both and returns null instead of throwing.
MotionDetector* motion_detector_create(int channel, const char* root, const MotionConfig* config) {
  char snapshot_root[kSnapshotRootSize];
  if (!config || !snapshot_root_of(root, snapshot_root)) return nullptr;
  auto* table = static_cast<MotionDetector*>(std::calloc(1, sizeof(MotionDetector)));
  auto* state = new (std::nothrow) DetectorState;
  if (state) state->previous.reset(new (std::nothrow) uint8_t[kMotionPictureCapacity]);
  if (!table || !state || !state->previous) {
    std::free(table);
    delete state;
    return nullptr;
  }
  state->channel = channel;
  std::memcpy(state->snapshot_root, snapshot_root, sizeof(snapshot_root));
  state->config = *config;
  // The first snapshot can come only a full snapshot_interval after creation.
  state->last_snapshot_time = seconds_of(platform::local_now());
  table->state = state;
  table->detect = detect_motion;
  table->set_root = motion_set_root;
  table->get_config = motion_get_config;
  table->set_config = motion_set_config;
  table->month_calendar = motion_month_calendar;
  table->open_snapshot_list = motion_open_snapshot_list;
  table->destroy = motion_detector_destroy;
  return table;
}

int detect_motion(void* state, int width, int height, const uint8_t* data, int length) {
  DetectorState* s = state_of(state);
  if (!s || !data || length <= 0 || length > kMotionPictureCapacity) return -1;
  // A picture of another size is laid out differently: comparing it with
  // the previous one would find motion everywhere.
  if (!s->has_previous || !same_size_as_previous(*s, width, height, length)) {
    prime(*s, width, height, data, length);
    return 0;
  }
  // The capture handed on the previous picture again: nothing changed.
  if (raw_picture_repeats(raw_picture_number(), s->previous_number)) return 0;
  const platform::LocalTime now = platform::local_now();
  // The config is copied under the lock and used unlocked, so a settings change during the
  // comparison cannot mix old and new fields.
  MotionConfig config;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    config = s->config;
  }
  // llabs lets a clock set back also count as a passed interval: last 1000, now 400, interval 60
  // gives 600 >= 60.
  if (weekly_schedule_active_at(config.mode, config.day_flags, config.periods, now) &&
      std::llabs(seconds_of(now) - s->last_snapshot_time) >= config.snapshot_interval) {
    // For a 1920x1080 YV12 picture of 3110400 bytes at sensitivity 2 the ratio is 0.05, so the
    // limit is 155520 and a snapshot needs more than 155520 changed groups out of 1036800.
    const double limit = length * motion_change_ratio(config.sensitivity);
    if (motion_changed_groups(data, s->previous.get(), length, limit) > limit)
      take_snapshot(*s, now, width, height, data, length);
  }
  // The stored picture is replaced on every accepted picture, compared or not, so each comparison
  // is with the picture just before it.
  std::memcpy(s->previous.get(), data, size_t(length));
  s->previous_number = raw_picture_number();
  return 0;
}

int motion_set_root(void* state, const char* root) {
  DetectorState* s = state_of(state);
  char snapshot_root[kSnapshotRootSize];
  // The new root is validated before the lock is taken; on failure the old root stays.
  if (!s || !snapshot_root_of(root, snapshot_root)) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  std::memcpy(s->snapshot_root, snapshot_root, sizeof(snapshot_root));
  return 0;
}

int motion_get_config(void* state, MotionConfig* out) {
  DetectorState* s = state_of(state);
  if (!s || !out) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  *out = s->config;
  return 0;
}

int motion_set_config(void* state, const MotionConfig* config) {
  DetectorState* s = state_of(state);
  if (!s || !config) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  s->config = *config;
  return 0;
}

int motion_month_calendar(void* state, int year, int month, int32_t days[31]) {
  DetectorState* s = state_of(state);
  if (!s) {
    std::printf("parameter is error !!!\n");
    return -1;
  }
  char root[kSnapshotRootSize];
  read_snapshot_root(*s, root);
  return snapshot_month_calendar(root, s->channel, year, month, days);
}

SnapshotList* motion_open_snapshot_list(void* state, uint32_t start_time, uint32_t end_time) {
  DetectorState* s = state_of(state);
  if (!s) return nullptr;
  char root[kSnapshotRootSize];
  read_snapshot_root(*s, root);
  return snapshot_list_open(root, s->channel, start_time, end_time);
}

int motion_wait_for_snapshots(void* state) {
  DetectorState* s = state_of(state);
  if (!s) return -1;
  // Blocks the caller, not the worker, until the queued saves are done.
  s->saver.wait_idle();
  return 0;
}

int motion_detector_destroy(void* state) {
  // Deleting a null state does nothing.
  delete state_of(state);
  return 0;
}

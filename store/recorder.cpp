#include "store/recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/playback.h"
#include "store/record_queries.h"
#include "store/time_and_folders.h"

namespace {

class RecorderLock {
 public:
  explicit RecorderLock(RecorderState* state) : mutex_(&state->mutex) { pthread_mutex_lock(mutex_); }
  ~RecorderLock() { pthread_mutex_unlock(mutex_); }
  RecorderLock(const RecorderLock&) = delete;
  RecorderLock& operator=(const RecorderLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

bool record_root_of(const char* root, char* out) {
  if (!root) return false;
  int n = std::snprintf(out, kRecordRootSize, "%s/%s", root, "record");
  return n >= 0 && size_t(n) < kRecordRootSize;
}

// A full file is closed and the frame goes to the next one, which must not
// replace it.
void make_room(RecorderState* state, uint32_t length) {
  if (record_file_is_open(&state->writer) && !record_file_has_room(&state->writer, length)) {
    record_file_close(&state->writer);
    state->writer.keep_previous_file = true;
  }
}

}  // namespace

bool record_schedule_active(const RecordSchedule* schedule) {
  return record_schedule_active_at(schedule, platform::local_now());
}

bool record_schedule_active_at(const RecordSchedule* schedule, const platform::LocalTime& time) {
  return weekly_schedule_active_at(schedule->mode, schedule->day_flags, schedule->periods, time);
}

Recorder* recorder_create(int channel, const char* root, const RecordSchedule* schedule) {
  char record_root[kRecordRootSize];
  if (!schedule || !record_root_of(root, record_root)) return nullptr;
  auto* table = static_cast<Recorder*>(std::calloc(1, sizeof(Recorder)));
  auto* state = static_cast<RecorderState*>(std::calloc(1, sizeof(RecorderState)));
  if (!table || !state) {
    std::free(table);
    std::free(state);
    return nullptr;
  }
  pthread_mutex_init(&state->mutex, nullptr);
  state->channel = channel;
  std::memcpy(state->record_root, record_root, sizeof(record_root));
  std::memcpy(&state->schedule, schedule, sizeof(RecordSchedule));
  record_writer_init(&state->writer, channel);
  new (&state->clock) LocalClockCache();

  table->state = state;
  table->write_frame = recorder_write_frame;
  table->set_root = recorder_set_root;
  table->get_schedule = recorder_get_schedule;
  table->set_schedule = recorder_set_schedule;
  table->month_days = recorder_month_days;
  table->day_spans = recorder_day_spans;
  table->spans_free = record_spans_free;
  table->list_files = recorder_list_files;
  table->open_by_file = playback_open_by_file;
  table->open_by_time = PlaybackOpenByTime;
  table->destroy = recorder_destroy;
  return table;
}

int recorder_write_frame(RecorderState* state, int stream, int frame_type, const uint8_t* data,
                         int length, uint32_t time_ms) {
  if (!state || length < 0 || (length > 0 && !data)) return -1;
  // An empty frame holds nothing to play, and readers take an entry of
  // length 0 for the end of a damaged file.
  if (length == 0) return 0;
  RecorderLock lock(state);
  platform::LocalTime now = state->clock.now();
  RecordFileWriter* writer = &state->writer;
  if (!record_schedule_active_at(&state->schedule, now)) {
    record_file_close(writer);
    record_file_frames_lost(writer);
    return 0;
  }
  make_room(state, uint32_t(length));
  if (!record_file_is_open(writer) &&
      (!record_file_may_open(writer, now) || record_file_open(writer, state->record_root, now) != 0)) {
    record_file_frames_lost(writer);
    return 0;
  }
  record_file_write(writer, stream, frame_type, data, uint32_t(length), time_ms, now);
  return 0;
}

int recorder_set_root(RecorderState* state, const char* root) {
  if (!state) return -1;
  char record_root[kRecordRootSize];
  if (!record_root_of(root, record_root)) return -1;
  RecorderLock lock(state);
  std::memcpy(state->record_root, record_root, sizeof(record_root));
  record_file_close(&state->writer);
  return 0;
}

int recorder_get_schedule(RecorderState* state, RecordSchedule* out) {
  if (!state || !out) return -1;
  RecorderLock lock(state);
  std::memcpy(out, &state->schedule, sizeof(RecordSchedule));
  return 0;
}

int recorder_set_schedule(RecorderState* state, const RecordSchedule* schedule) {
  if (!state || !schedule) return -1;
  RecorderLock lock(state);
  std::memcpy(&state->schedule, schedule, sizeof(RecordSchedule));
  return 0;
}

int recorder_destroy(RecorderState* state) {
  if (!state) return 0;
  record_file_close(&state->writer);
  pthread_mutex_destroy(&state->mutex);
  std::free(state);
  return 0;
}

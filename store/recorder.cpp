#include "store/recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/text_codec.h"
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
void make_room(RecordFileWriter* writer, uint32_t length) {
  if (record_file_is_open(writer) && !record_file_has_room(writer, length)) {
    record_file_close(writer);
    writer->keep_previous_file = true;
  }
}

bool is_video(int stream) { return stream == kStreamMain || stream == kStreamSub; }

void apply_pending_root(RecorderState* state) {
  RecordFileSwitch& sw = state->file_switch;
  if (!sw.root_pending) return;
  std::memcpy(state->record_root, sw.next_root, sizeof(state->record_root));
  sw.root_pending = false;
}

// Closes the outgoing file. A stream that has not reached its key frame by
// now goes on in the new file from its next one: its frames in between
// would refer to pictures the new file does not hold.
void end_switch(RecorderState* state) {
  RecordFileSwitch& sw = state->file_switch;
  if (!sw.under_way) return;
  record_file_close(&state->outgoing);
  for (int stream : {kStreamMain, kStreamSub})
    if (!sw.moved[stream]) state->writer.picture_chain_broken[stream] = true;
  sw.under_way = false;
}

// The schedule ended or the recorder goes: every file is closed.
void close_files(RecorderState* state) {
  end_switch(state);
  record_file_close(&state->writer);
  state->file_switch.due = false;
  state->file_switch.due_since_ms = 0;
  apply_pending_root(state);
}

// Midnight passed (or the clock was set back, or moved on to another day):
// the files open now can take no more frames, and no key frame can be
// waited for. The new day's file begins at once, each video stream from its
// next key frame, which its encoder is asked for as the file opens: hardly
// a picture is lost.
void begin_new_day(RecorderState* state) {
  close_files(state);
  record_file_frames_lost(&state->writer);
}

// A file just opened stores a video stream whose chain is broken (midnight,
// the schedule's start, a failure) only from its next key frame, which may
// be a whole key-frame interval away: its encoder is asked for one now,
// once for the file.
void ask_for_key_frames(RecorderState* state, const RecordFileWriter* writer) {
  if (!state->key_frame_request) return;
  for (int stream : {kStreamMain, kStreamSub})
    if (writer->picture_chain_broken[stream]) state->key_frame_request(state->key_frame_user, stream);
}

// The switch that was due begins with this frame: at a key frame of
// `stream` the open file becomes the outgoing one; when no key frame came in
// time it is simply closed. The caller then opens the new file with the
// frame.
void begin_switch(RecorderState* state, int stream, bool at_key_frame, const platform::LocalTime& now) {
  RecordFileSwitch& sw = state->file_switch;
  sw.due = false;
  sw.due_since_ms = 0;
  if (!at_key_frame) {
    std::printf("channel %d: no key frame within %lld ms; the next file begins without one\n", state->channel,
                static_cast<long long>(kKeyFrameWaitMs));
    record_file_close(&state->writer);
  } else if (record_file_hand_over(&state->writer, &state->outgoing)) {
    sw.under_way = true;
    sw.began_ms = now.epoch_ms;
    // A stream the old file never held has nothing to wait for.
    for (int v : {kStreamMain, kStreamSub})
      sw.moved[v] = v == stream || !record_file_holds_stream(&state->outgoing, v);
    if (sw.moved[kStreamMain] && sw.moved[kStreamSub]) end_switch(state);
  }
  apply_pending_root(state);
}

// The writer a frame goes to: the open file, or during a switch the
// outgoing one for a stream that has not reached its key frame yet.
RecordFileWriter* writer_for_frame(RecorderState* state, int stream, int frame_type,
                                   const platform::LocalTime& now) {
  RecordFileSwitch& sw = state->file_switch;
  const bool key_frame = is_video(stream) && frame_type == kFrameKey;
  if (!sw.under_way && record_file_span_reached(&state->writer, now)) sw.due = true;
  if (sw.due && !record_file_is_open(&state->writer)) {
    // Nothing to leave: the next file simply begins where it should.
    sw.due = false;
    sw.due_since_ms = 0;
    apply_pending_root(state);
  } else if (sw.due && !sw.under_way) {
    if (sw.due_since_ms == 0) sw.due_since_ms = now.epoch_ms;
    if (key_frame)
      begin_switch(state, stream, true, now);
    else if (now.epoch_ms - sw.due_since_ms >= kKeyFrameWaitMs)
      begin_switch(state, stream, false, now);
  }
  if (!sw.under_way) return &state->writer;
  if (!record_file_is_open(&state->outgoing) || now.epoch_ms - sw.began_ms >= kKeyFrameWaitMs) {
    end_switch(state);
    return &state->writer;
  }
  // The sound goes with the main pictures.
  const int video = stream == kStreamAudio ? int(kStreamMain) : stream;
  if (!is_video(video) || sw.moved[video]) return &state->writer;
  if (!key_frame) return &state->outgoing;
  sw.moved[video] = true;
  if (sw.moved[kStreamMain] && sw.moved[kStreamSub]) end_switch(state);
  return &state->writer;
}

const char* const kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string weekday_and_time(int weekday, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d %s", minute / 60, minute % 60, kWeekdayNames[weekday % 7]);
  return text;
}

// A schedule's start or end is one line, so that the terminal says which
// cameras record now.
void tell_schedule_change(RecorderState* state, const platform::LocalTime& now) {
  char folder[kRecordRootSize + 16];
  std::snprintf(folder, sizeof folder, "%s/chl%d", state->record_root, state->channel);
  std::printf("channel %d: %s\n", state->channel, recording_state_text(&state->schedule, now, folder).c_str());
  std::fflush(stdout);
}

}  // namespace

std::string recording_state_text(const RecordSchedule* schedule, const platform::LocalTime& now,
                                 const std::string& folder) {
  const RecordSchedule& s = *schedule;
  if (s.mode == kScheduleAlways) return "recording to " + folder;
  int weekday = 0, minute = 0;
  const bool changes = weekly_schedule_next_change(s.mode, s.day_flags, s.periods, now, &weekday, &minute);
  if (s.mode != kScheduleByPeriods) return "recording off (" + platform::gbk_to_utf8("录像设置 关闭") + ")";
  if (!changes && record_schedule_active_at(schedule, now)) return "recording to " + folder;
  if (!changes) return "recording off (" + platform::gbk_to_utf8("录像设置 按时段") + " with no period)";
  if (!record_schedule_active_at(schedule, now)) return "not recording: by schedule, next from " + weekday_and_time(weekday, minute);
  // The change is the first minute out of the period; the period's end is
  // the minute before, as the settings show it.
  const int last = (weekday * 1440 + minute + 7 * 1440 - 1) % (7 * 1440);
  return "recording to " + folder + " by schedule, until " + weekday_and_time(last / 1440, last % 1440);
}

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
  state->schedule_active = record_schedule_active(schedule);
  record_writer_init(&state->writer, channel);
  record_writer_init(&state->outgoing, channel);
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
  const bool active = record_schedule_active_at(&state->schedule, now);
  if (active != state->schedule_active) {
    state->schedule_active = active;
    tell_schedule_change(state, now);
  }
  if (!active) {
    close_files(state);
    record_file_frames_lost(&state->writer);
    return 0;
  }
  if (record_file_day_over(&state->writer, now) || record_file_day_over(&state->outgoing, now))
    begin_new_day(state);
  RecordFileWriter* writer = writer_for_frame(state, stream, frame_type, now);
  if (writer == &state->outgoing) {
    if (record_file_has_room(writer, uint32_t(length))) {
      record_file_write(writer, stream, frame_type, data, uint32_t(length), time_ms, now);
      return 0;
    }
    end_switch(state);
    writer = &state->writer;
  }
  make_room(writer, uint32_t(length));
  const bool opens = !record_file_is_open(writer);
  if (opens && (!record_file_may_open(writer, now) || record_file_open(writer, state->record_root, now) != 0)) {
    record_file_frames_lost(writer);
    return 0;
  }
  record_file_write(writer, stream, frame_type, data, uint32_t(length), time_ms, now);
  // After the opening frame: a key frame of its own stream mended that chain.
  if (opens && record_file_is_open(writer)) ask_for_key_frames(state, writer);
  return 0;
}

int recorder_set_root(RecorderState* state, const char* root) {
  if (!state) return -1;
  char record_root[kRecordRootSize];
  if (!record_root_of(root, record_root)) return -1;
  RecorderLock lock(state);
  RecordFileSwitch& sw = state->file_switch;
  std::memcpy(sw.next_root, record_root, sizeof(record_root));
  sw.root_pending = true;
  sw.due = true;
  // Without an open file there is nothing to wait for.
  if (!record_file_is_open(&state->writer)) {
    sw.due = false;
    apply_pending_root(state);
  }
  return 0;
}

void recorder_set_key_frame_request(RecorderState* state, KeyFrameRequest request, void* user) {
  if (!state) return;
  RecorderLock lock(state);
  state->key_frame_request = request;
  state->key_frame_user = request ? user : nullptr;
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
  end_switch(state);
  record_file_close(&state->writer);
  pthread_mutex_destroy(&state->mutex);
  std::free(state);
  return 0;
}

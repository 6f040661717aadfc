// The per-channel Recorder: takes every encoded frame of its channel, keeps
// it when the channel's recording schedule allows, and answers the queries
// about what was recorded (those slots belong to the playback unit).
//
// A Recorder is an ops object: a table whose first word is the state, then
// one function per operation, each taking the state first. Its owner frees
// the table after the destroy slot has freed the state.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/config_files.h"
#include "store/record_container.h"

struct SpanNode;
struct RecordSearchRequest;
struct RecordFileInfo;
struct PlaybackTimeRequest;
struct PlaybackHandle;

constexpr size_t kRecordRootSize = 512;
// How long a file change waits for a video stream's key frame before it is
// made without one: longer than the longest key-frame interval an encoder
// is set to.
constexpr int64_t kKeyFrameWaitMs = 30000;

// A change of file (after 30 minutes, or to a new root) is made at a key
// frame, so that every file after the first begins with a key frame and its
// parameter sets and no picture is lost: once it is due, the frames stay in
// the old file until the first key frame of a video stream, which begins
// the new file. Each video stream then moves to the new file at its own
// next key frame (the sound goes with the main pictures); until then its
// frames go on into the old file, which is closed once every stream it held
// has moved.
//
// Midnight cannot wait for a key frame (frame times are ms of the day): the
// day's files are closed at the first frame after it, and the new day's
// file stores each video stream from its next key frame, which the
// recorder asks the encoders for at once (recorder_set_key_frame_request).
struct RecordFileSwitch {
  bool due;              // a new file is wanted
  int64_t due_since_ms;  // epoch ms of the first frame that found it due; 0 before
  bool root_pending;     // the new file goes below next_root
  char next_root[kRecordRootSize];
  bool under_way;        // the outgoing file still takes the streams not moved
  int64_t began_ms;      // epoch ms at which the new file began
  bool moved[2];         // per video stream (main, sub): stored in the new file
};

// Asks the channel's encoder of a video stream (0 main, 1 sub) for a key
// frame, so that a file that must begin at once begins with one soon.
using KeyFrameRequest = int (*)(void* user, int stream);

struct RecorderState {
  // Serialises the three writers of a channel (main and sub encoder threads,
  // the capture thread's sound), root changes and schedule copies.
  pthread_mutex_t mutex;
  int channel;
  char record_root[kRecordRootSize];  // <root>/record
  RecordSchedule schedule;            // the recorder's own copy
  bool schedule_active;               // at the last frame (at creation before the first)
  RecordFileWriter writer;            // the open file and its header image
  RecordFileWriter outgoing;          // the file being left during a switch
  RecordFileSwitch file_switch;
  LocalClockCache clock;              // read for every frame
  // The way to the channel's encoders, called with the mutex held; null
  // while the channel has none.
  KeyFrameRequest key_frame_request;
  void* key_frame_user;
};

struct Recorder {
  RecorderState* state;
  // Stores one encoded frame when the schedule is active; -1 for a null state
  // or a bad frame, else 0 whatever happened on disk.
  int (*write_frame)(RecorderState* state, int stream, int frame_type, const uint8_t* data,
                     int length, uint32_t time_ms);
  int (*set_root)(RecorderState* state, const char* root);
  int (*get_schedule)(RecorderState* state, RecordSchedule* out);
  int (*set_schedule)(RecorderState* state, const RecordSchedule* schedule);
  // Queries over the recorded days; filled in by the playback unit, null
  // until then (callers test every slot).
  int (*month_days)(RecorderState* state, int year, int month, int32_t days[31]);
  SpanNode* (*day_spans)(RecorderState* state, int year, int month, int day, int32_t* count);
  int (*spans_free)(SpanNode* list);
  int (*list_files)(RecorderState* state, const RecordSearchRequest* request,
                    RecordFileInfo* files, int capacity, int32_t* count);
  PlaybackHandle* (*open_by_file)(RecorderState* state, const RecordFileInfo* file,
                                  int stream_select, int audio_on);
  PlaybackHandle* (*open_by_time)(RecorderState* state, const PlaybackTimeRequest* request,
                                  int stream_select, int audio_on);
  int (*destroy)(RecorderState* state);
};

static_assert(offsetof(Recorder, write_frame) == 1 * sizeof(void*));
static_assert(offsetof(Recorder, set_schedule) == 4 * sizeof(void*));
static_assert(offsetof(Recorder, month_days) == 5 * sizeof(void*));
static_assert(offsetof(Recorder, open_by_time) == 10 * sizeof(void*));
static_assert(offsetof(Recorder, destroy) == 11 * sizeof(void*));
static_assert(sizeof(Recorder) == 12 * sizeof(void*));

// A new Recorder for the channel, recording below root + "/record" by the
// given schedule; it touches no file. Null when memory runs out or the root
// does not fit the recorder's root folder.
Recorder* recorder_create(int channel, const char* root, const RecordSchedule* schedule);

int recorder_write_frame(RecorderState* state, int stream, int frame_type, const uint8_t* data,
                         int length, uint32_t time_ms);
// Moves to root + "/record": the next file, begun at the next key frame,
// lies there (the open file takes the frames until then). -1 (nothing
// changed) for a root too long.
int recorder_set_root(RecorderState* state, const char* root);
// Tells the recorder how to ask its channel's encoders for key frames: a
// file that opens while a video stream's chain is broken (a new day, the
// schedule's start, after a failure) begins with them; null stops it. The
// caller keeps the encoders alive until it has stopped it.
void recorder_set_key_frame_request(RecorderState* state, KeyFrameRequest request, void* user);
int recorder_get_schedule(RecorderState* state, RecordSchedule* out);
int recorder_set_schedule(RecorderState* state, const RecordSchedule* schedule);
// Closes the open file and frees the state; 0, also for null. Called only
// once the channel's producers have stopped.
int recorder_destroy(RecorderState* state);

// The recording schedule test: mode 0 never, 1 always, 2 by weekday and
// periods (the weekly rule of time_and_folders.h).
bool record_schedule_active(const RecordSchedule* schedule);
bool record_schedule_active_at(const RecordSchedule* schedule, const platform::LocalTime& time);
// What a channel recording by `schedule` into `folder` does at `now`, for
// the terminal: "recording to <folder>", "recording off (...)", "not
// recording: by schedule, next from 18:45 Monday", or "recording to <folder>
// by schedule, until 20:00 Monday".
std::string recording_state_text(const RecordSchedule* schedule, const platform::LocalTime& now,
                                 const std::string& folder);

// The object form of the store and the pipeline, and the tables of the
// pipeline's objects.
//
// An ops object is a small table from calloc: word 0 points at the object's
// state (itself from calloc), then one function per operation (a slot), each
// taking the state first. Where the object takes frames its frame entry is
// the first slot; the destroy slot (for the capture: stop) is the last. A
// slot may be null: every caller tests the object and the slot and
// otherwise does nothing. The create function returns the table, or null
// with nothing left allocated. The destroy slot ends the object's thread
// where it has one and frees the state; the owner then frees the table and
// clears its reference (release_ops_object). Slots answer 0, or -1 for a
// null state or bad arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "store/config_files.h"
#include "store/record_container.h"
#include "store/recorder.h"

struct SnapshotList;

// The picture sizes a capture produces: ResolutionIndex of the main and the
// sub stream, and the camera's flip flag (stored and reported only).
struct StreamSizes {
  int32_t main_resolution;
  int32_t sub_resolution;
  int32_t flip;
};
static_assert(sizeof(StreamSizes) == 12);

// The PC-camera fields of a CameraRecord, as a capture is started with them.
struct PcCameraFields {
  char name[128];          // local ANSI text
  int32_t device_number;   // 1-based
  int32_t reserved;
  int32_t flip;
};
static_assert(sizeof(PcCameraFields) == 140);

struct StreamEncoder {
  void* state;
  int (*push_frame)(void* state, int width, int height, const uint8_t* data, int length);
  int (*push_audio)(void* state, const uint8_t* data, int length);  // main stream only
  int (*get_config)(void* state, StreamSettings* out);
  int (*reconfigure)(void* state, const StreamSettings* settings);
  int (*request_key_frame)(void* state);
  int (*destroy)(void* state);
};

struct CameraCapture {
  void* state;
  int (*get_stream_sizes)(void* state, StreamSizes* out);
  int (*set_stream_sizes)(void* state, const StreamSizes* sizes);
  int (*get_name)(void* state, char* out);
  int (*set_name)(void* state, const char* name);
  int (*device_control)(void* state, uint16_t code, uint16_t value);  // never provided
  int (*stop)(void* state);
};

struct MotionDetector {
  void* state;
  int (*detect)(void* state, int width, int height, const uint8_t* data, int length);
  int (*set_root)(void* state, const char* root);
  int (*get_config)(void* state, MotionConfig* out);
  int (*set_config)(void* state, const MotionConfig* config);
  int (*month_calendar)(void* state, int year, int month, int32_t days[31]);
  SnapshotList* (*open_snapshot_list)(void* state, uint32_t start_time, uint32_t end_time);
  int (*destroy)(void* state);
};

struct PreviewDisplay {
  void* state;
  int (*show)(void* state, int width, int height, const uint8_t* data, int length);
  int (*destroy)(void* state);
};

struct RemoteSink {
  void* state;
  int (*push)(void* state, int stream, int frame_type, const uint8_t* data, int length,
              uint32_t time_ms);
  int (*destroy)(void* state);
};

static_assert(offsetof(StreamEncoder, push_frame) == sizeof(void*));
static_assert(offsetof(StreamEncoder, destroy) == 6 * sizeof(void*));
static_assert(offsetof(CameraCapture, stop) == 6 * sizeof(void*));
static_assert(offsetof(MotionDetector, detect) == sizeof(void*));
static_assert(offsetof(MotionDetector, destroy) == 7 * sizeof(void*));
static_assert(offsetof(PreviewDisplay, destroy) == 2 * sizeof(void*));
static_assert(offsetof(RemoteSink, destroy) == 2 * sizeof(void*));

// Calls the object's last slot (destroy, or stop for a capture), frees the
// table and clears the reference. Nothing for a null object.
template <class Object, class State>
void release_ops_object(Object*& object, int (*Object::*last_slot)(State*)) {
  if (!object) return;
  if (object->*last_slot) (object->*last_slot)(object->state);
  std::free(object);
  object = nullptr;
}

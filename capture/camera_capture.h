// The capture of a PC camera (camera type 1) and the PC's sound input.
//
// A capture polls the camera's newest sample every 20 ms on a thread of its
// own, decodes MJPEG where the camera sends it, stamps the camera name and
// the local date and time into the picture, scales it to the channel's main
// and sub sizes in YV12 and hands both pictures, then at most one queued
// sound block (16-bit mono PCM at 8000 Hz, normally 800 bytes), to the
// channel's raw fan-out. The camera preview uses the same object with a
// fan-out of its own.
//
// A camera that stops for good while it runs (unplugged, a device error,
// a stream that ended) or delivers no new sample for kCaptureStallMs raises
// its channel's stall flag, with the reason, so that the watchdog rebuilds
// the channel; until then the last picture is sent again. New samples that
// carry the same pixels (a still scene) are pictures like any other.
#pragma once
#include <cstdint>

#include "capture/channel_runtime.h"
#include "capture/ops_object.h"

// One entry of the camera list.
struct CameraEntry {
  char name[128];  // ANSI, zero-filled
  int32_t number;  // 1-based device number, as capture_start takes it
};

constexpr int kCaptureCycleMs = 20;
// The grab buffer's size at start: a 640 x 480 YUYV picture.
constexpr int kGrabBufferSize = 640 * 480 * 2;
constexpr int kSoundBlockBytes = 800;
constexpr int kSoundBlockCount = 50;
constexpr int kNameTextHeight = 24;
constexpr int kNameSpacing = 2;
// A camera that delivers no new sample for this long is stalled.
constexpr int kCaptureStallMs = 5000;

// Sets the stall time of the captures (0 or less: kCaptureStallMs again);
// tests shorten it.
void capture_set_stall_time_ms(int ms);

// Starts the capture of the PC camera `camera->device_number` (the number
// the camera keeps, see camera_numbers.h, as Tarnwick_EnumPCCamera gives
// it). Null, with nothing left, when the camera is not
// there, is in use or cannot be started; a missing sound input only
// leaves the capture without sound. `fanout` is handed back to `callback`
// with every frame.
CameraCapture* capture_start(const PcCameraFields* camera, const StreamSizes* sizes,
                             RawFanout* fanout, RawFrameCallback callback);

// The slots. Each answers 0, or -1 for a null state.
int capture_get_stream_sizes(void* state, StreamSizes* out);
// Takes effect within one cycle per stream; the cycle that notices a new
// size produces no picture of that stream and no sound.
int capture_set_stream_sizes(void* state, const StreamSizes* sizes);
// Copies the name's bytes, without a terminator, into a buffer of at least
// 127 bytes that the caller has zeroed.
int capture_get_name(void* state, char* out);
// Stores a new name; the picture keeps the name it started with.
int capture_set_name(void* state, const char* name);
// Stops the thread, the camera and the sound input and frees the state;
// the caller frees the table.
int capture_stop(void* state);

// Fills at most `capacity` entries, in enumeration order, with the cameras
// whose friendly names can be read, each with the number it keeps (see
// camera_numbers.h; the numbers of cameras present need not run 1, 2, 3);
// each camera whose name cannot be read is skipped after the message box
// "Read FriendlyName failed!". The number of entries filled.
int Tarnwick_EnumPCCamera(int capacity, CameraEntry* entries);

// The per-channel table of live pipeline objects and the two fan-outs
// through which frames travel between them, one way: capture -> raw
// fan-out -> encoders, motion detector, preview -> encoded fan-out ->
// recorder and remote sink. Also the process-wide camera table and stall
// flags that every part of the program shares.
#pragma once
#include <atomic>
#include <cstdint>

#include "capture/ops_object.h"
#include "store/config_files.h"

// Takers of raw pictures and sound. The capture receives the table's
// address and reads the entries as it hands on each frame, so a change
// takes effect with the next frame. The lifecycle writes the first three
// only while the channel's capture is stopped; the settings pages set and
// clear the preview while it runs (take_preview, then destroy the display).
struct RawFanout {
  StreamEncoder* main_encoder;
  StreamEncoder* sub_encoder;
  MotionDetector* motion_detector;
  std::atomic<PreviewDisplay*> preview;
  // Frames being shown through the preview entry right now.
  std::atomic<int> preview_in_use;
};

// Empties the preview entry and returns what it held once no frame is
// being shown through it any more, so the caller may destroy it at once.
PreviewDisplay* take_preview(RawFanout* fanout);

// Takers of encoded frames; each encoder receives the table's address.
struct EncodedFanout {
  Recorder* recorder;
  RemoteSink* remote_sink;
};

struct ChannelRuntime {
  CameraCapture* camera_capture;  // PC cameras only
  StreamEncoder* main_stream_encoder;
  StreamEncoder* sub_stream_encoder;
  MotionDetector* motion_detector;
  Recorder* recorder;
  RemoteSink* remote_sink;
  RawFanout raw_fanout;
  EncodedFanout encoded_fanout;
};

// Indexed by channel, all null at start.
extern ChannelRuntime channel_runtime_table[kMaxChannels];
// The configured cameras, indexed by channel; type 0 is an empty slot.
extern CameraRecord camera_table[kMaxChannels];
// Set to 1 when a channel's camera stopped delivering (see StallReason);
// the watchdog restarts the channel and clears it.
extern std::atomic<int> stall_flags[kMaxChannels];

// Why a channel's stall flag was raised, for the watchdog's log line.
enum class StallReason : int {
  kUnknown = 0,       // raised by hand
  kNoNewPicture,      // the camera is there, but no new sample came for a while
  kCameraLost,        // unplugged, failed or its stream ended
  kCaptureEnded,      // the capture thread could not go on
  kCaptureNotReopened,  // a rename could not open the camera again
  kNotStartedWithProgram,  // its camera was missing or could not be opened at start
};
extern std::atomic<int> stall_reasons[kMaxChannels];

// Notes the reason, then raises the flag; channels outside 0..15 are
// ignored.
void raise_stall(int channel, StallReason reason);
// The reason as the log says it.
const char* stall_reason_text(StallReason reason);

// The channel whose runtime record is at `user` (the value the
// remote-access library passes back), or -1.
int channel_of_runtime(const void* user);

// The capture's frame callback. kind 0 (main picture): main encoder, motion
// detector, preview; kind 1 (sub picture): sub encoder; kind 2 (a PCM
// block): the main encoder's audio entry; other kinds nothing.
void dispatch_raw_frame(RawFanout* fanout, int kind, int width, int height, const uint8_t* data,
                        int length);
using RawFrameCallback = decltype(&dispatch_raw_frame);

// The encoders' frame callback: the recorder, then the remote sink.
void dispatch_encoded_frame(EncodedFanout* fanout, int stream, int frame_type,
                            const uint8_t* data, int length, uint32_t time_ms);
using EncodedFrameCallback = decltype(&dispatch_encoded_frame);

// The recorder's way to its channel's encoders (a KeyFrameRequest on the
// channel's runtime record): stream 0 asks the main encoder, any other the
// sub encoder. It takes no lock, as it runs inside an encoder's callback;
// the recorder is given it only while both encoders exist.
int request_encoder_key_frame(void* runtime, int stream);

// The stream encoder: turns the raw pictures of one stream of a channel into
// H.264 at a pace of its own, and, for the main stream, the channel's sound
// into G.711 A-law, handing every result to the channel's encoded fan-out.
//
// The capture only stores its newest picture here; the encoder's thread
// encodes whatever picture is newest every 1000 / fps milliseconds, so the
// configured frame rate holds whatever rate the camera delivers at. The
// encoded fan-out is called with the encoder mutex held, so the recorder's
// mutex is always taken inside an encoder's, never the other way round.
// Sound does not take the encoder mutex: it is encoded and handed on at once
// on the capture thread.
#pragma once
#include <cstdint>

// x264.h needs the fixed-width integer types declared before it.
#include <x264.h>

#include "capture/channel_runtime.h"
#include "capture/ops_object.h"
#include "store/config_files.h"

// Capacity of the A-law output of one sound block.
constexpr int kSoundBufferSize = 262144;
// The frame rates and key-frame intervals (seconds) the settings offer;
// values from elsewhere (a hand-edited camera file) are clamped into them.
constexpr int kMinFps = 1;
constexpr int kMaxFps = 30;
constexpr int kMinKeyInterval = 1;
constexpr int kMaxKeyInterval = 12;

struct PictureSize {
  int width;
  int height;
};

// Target bit rate, VBV maximum rate and VBV buffer size, in kbit/s.
struct BitrateRates {
  int bitrate;
  int vbv_max_rate;
  int vbv_buffer_size;
};

// The picture size of a ResolutionIndex (shared with the capture); 0 x 0 for
// an index outside the table.
PictureSize resolution_size(int resolution_index);
// The rates of a BitrateLevel on the main stream (kind 0) or the sub stream
// (any other kind); levels outside the table take the stream's fall-back.
BitrateRates bitrate_rates(int stream_kind, int bitrate_level);
int clamped_fps(int fps);
int clamped_key_interval(int key_interval);
// Milliseconds between two encoded pictures.
int encoder_pace_ms(const StreamSettings& settings);
// x264 threads for a picture size: one up to 640x480, two above.
int encoder_thread_count(PictureSize size);
// The x264 parameters of a stream: the baseline profile applied first, then
// the "ultrafast" preset with the "zerolatency" tune, then the stream's
// size, rate, key-frame interval, bit rates, level 3.0, average-bit-rate
// control and Annex B output with parameter sets before every key frame,
// encoded by encoder_thread_count threads.
// 0, or -1 when x264 refuses a step or the resolution is not in the table.
int encoder_build_params(x264_param_t* param, int stream_kind, const StreamSettings& settings);

// A running encoder for the stream, or null. The main stream (kind 0) is
// created with audio on and gets the push-audio slot; the sub stream's slot
// stays null. `callback` is called with `fanout` for every encoded frame.
// When x264 cannot open with the settings the encoder still exists and only
// paces until a reconfiguration that x264 accepts.
StreamEncoder* encoder_create(int stream_kind, int audio, EncodedFanout* fanout,
                              const StreamSettings* settings, EncodedFrameCallback callback);

// Stores a YV12 picture (Y, then V, then U; length width x height x 3 / 2)
// as the newest, replacing the one stored before. -1 for a null state or a
// length that does not fit the size (nothing stored), else 0.
int encoder_push_frame(void* state, int width, int height, const uint8_t* data, int length);
// Encodes one block of 16-bit mono PCM and hands it on as stream 2, frame
// type 10, at once. 0, or -1 for a null state.
int encoder_push_audio(void* state, const uint8_t* data, int length);
int encoder_get_config(void* state, StreamSettings* out);
// Replaces the x264 encoder by one built from the new settings. The stored
// picture stays; while its size differs from the new one nothing is encoded.
int encoder_reconfigure(void* state, const StreamSettings* settings);
// The next frame handed on is a key frame (an IDR picture with its
// parameter sets), and no other frame is handed on before it.
int encoder_request_key_frame(void* state);
// Ends the thread and frees the state; 0, also for a null state. The owner
// frees the table.
int encoder_destroy(void* state);

// An encoder without its thread, for measuring the encoding path: it
// encodes only when encoder_encode_newest is called. Destroyed as any other.
StreamEncoder* encoder_create_unpaced(int stream_kind, int audio, EncodedFanout* fanout,
                                      const StreamSettings* settings,
                                      EncodedFrameCallback callback);
// One cycle of the encoder thread without its pause: encodes the stored
// picture and hands the frame on. 1 when a frame was handed on, else 0.
int encoder_encode_newest(void* state);

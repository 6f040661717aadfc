// The RTSP puller: opens an ONVIF camera's stream with FFmpeg and runs a
// read thread that hands H.264 video packets and decoded audio to the
// caller's callbacks, reconnecting when the stream breaks.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;

enum OnvifStreamDataType : int { kOnvifVideoData = 1, kOnvifAudioData = 2 };

using OnvifVideoCallback = void (*)(const uint8_t* data, int length, void* user);
using OnvifAudioCallback = void (*)(const uint8_t* data, int length, int kind, void* user);
using OnvifStateCallback = void (*)(void* user);

// Given by the caller, released by the puller. Each callback may be null.
struct OnvifStreamCallbacks {
  void* user;
  OnvifVideoCallback video;
  OnvifAudioCallback audio;  // called with kind 2
  void* spare;               // kept, never called
  OnvifStateCallback connected;
  OnvifStateCallback disconnected;
};

using OnvifDispatch = int (*)(const uint8_t* data, int length, int type,
                              OnvifStreamCallbacks* callbacks);

struct OnvifStreamClient {
  char url[512];
  std::string device;            // the camera, or the stream address, in log lines
  OnvifDispatch dispatch;
  OnvifStreamCallbacks* callbacks;
  std::thread thread;            // capture_loop
  std::atomic<int> stop;         // set by onvif_stream_close; FFmpeg polls it
  AVFormatContext* input;
  AVCodecContext* audio_decoder;
  int video_index;
  int audio_index;
  int connected;                 // 1 from the first packet after (re)opening to the next failure
  // The read thread's watch on a silent stream (see capture_loop): when data
  // last came (steady milliseconds; set ahead of time while opening), and
  // whether the silence has already ended the reads of this input.
  std::atomic<int64_t> last_data_ms;
  std::atomic<bool> silent;
};

// FFmpeg's network layer, once per program.
int onvif_stream_init();
int onvif_stream_deinit();

// Asks the camera for its stream (the smallest H.264 profile's for the sub
// stream), opens the address it gave with the credentials put in (when it
// is the camera's own) and starts the read thread. Null on any failure,
// logged, with nothing left allocated. `port` is not used.
OnvifStreamClient* onvif_stream_open(const char* ip, int port, const char* user,
                                     const char* password, void* user_data, int sub_stream,
                                     OnvifStateCallback connected, OnvifStateCallback disconnected,
                                     OnvifVideoCallback video, OnvifAudioCallback audio,
                                     void* spare);

// The same from a stream address FFmpeg can open (steps after the query);
// `device` names the camera in log lines (null: the address without any
// credentials).
OnvifStreamClient* onvif_stream_open_url(const char* url, const OnvifStreamCallbacks& callbacks,
                                         const char* device = nullptr);

// Type 1 to video, type 2 to audio, anything else nowhere. Returns 0.
int onvif_stream_dispatch(const uint8_t* data, int length, int type,
                          OnvifStreamCallbacks* callbacks);

// Where a key-frame packet (a sequence parameter set after a 4-byte start
// code) is cut in two: the IDR slice's start code within its first 50
// bytes. 0 when the packet goes whole.
size_t onvif_key_frame_split(const uint8_t* data, size_t size);

// The stream's parameter sets (its extradata, from the SDP's
// sprop-parameter-sets or an avcC record) in start-code form: each behind
// 00 00 00 01. Empty when there are none or the record is broken.
std::vector<uint8_t> onvif_parameter_sets_annexb(const uint8_t* extradata, size_t size);

// The read thread. Socket waits end after onvif_tuning().stream_io_timeout_ms,
// and so does a read while no packet has come for that long (twice that
// from the start of opening to the first packet), so a camera that stops
// sending, or sends only what makes no packet, is a read failure:
// disconnected is called at the first one while connected, then the stream
// is reopened every reconnect wait. Sound that cannot be decoded ends the
// thread with a log line and a disconnected call. After every open the
// stream's parameter sets go to the video callback once, in start-code
// form, before the first key frame: cameras mostly send them only in the
// SDP, and without them no picture decodes.
void capture_loop(OnvifStreamClient* client);

// Stops the thread (FFmpeg's waits are interrupted), closes the stream,
// calls disconnected, releases everything and clears *client. 0, also for
// a null pointer or client.
int onvif_stream_close(OnvifStreamClient** client);

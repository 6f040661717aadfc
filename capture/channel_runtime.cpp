/*
 * Holds the process-wide channel tables and routes each frame between a channel's pipeline
 * objects. The capture calls dispatch_raw_frame with its RawFanout, and each encoder calls
 * dispatch_encoded_frame with its EncodedFanout, so frames flow one way from capture to recorder
 * and remote sink. The preview entry can change while frames flow, so dispatch and take_preview
 * coordinate through the preview_in_use counter. raise_stall records why a channel stalled for the
 * watchdog.
 */
#include "capture/channel_runtime.h"

#include <chrono>
#include <thread>

ChannelRuntime channel_runtime_table[kMaxChannels];
CameraRecord camera_table[kMaxChannels];
std::atomic<int> stall_flags[kMaxChannels];
std::atomic<int> stall_reasons[kMaxChannels];

void raise_stall(int channel, StallReason reason) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // The reason is stored before the flag, so a reader that sees the flag at 1 already finds its
  // reason.
  stall_reasons[channel].store(int(reason));
  stall_flags[channel].store(1);
}

const char* stall_reason_text(StallReason reason) {
  switch (reason) {
    case StallReason::kNoNewPicture:
      return "no new picture from the camera";
    case StallReason::kCameraLost:
      return "the camera is gone (unplugged, failed or its stream ended)";
    case StallReason::kCaptureEnded:
      return "the capture could not go on";
    case StallReason::kCaptureNotReopened:
      return "the camera could not be opened again after a rename";
    case StallReason::kNotStartedWithProgram:
      return "the channel could not start with the program";
    default:
      return "stall flag set";
  }
}

// Linear search over the table; any pointer outside it, null included, gives -1.
int channel_of_runtime(const void* user) {
  for (int channel = 0; channel < kMaxChannels; ++channel)
    if (user == &channel_runtime_table[channel]) return channel;
  return -1;
}

void dispatch_raw_frame(RawFanout* fanout, int kind, int width, int height, const uint8_t* data,
                        int length) {
  if (!fanout) return;
  // Each taker is skipped when its entry is null or lacks the needed function, so a partly built
  // channel drops frames instead of failing.
  switch (kind) {
    case kStreamMain: {
      if (StreamEncoder* e = fanout->main_encoder; e && e->push_frame)
        e->push_frame(e->state, width, height, data, length);
      if (MotionDetector* m = fanout->motion_detector; m && m->detect)
        m->detect(m->state, width, height, data, length);
      // Counted before the entry is read, so that take_preview, which empties
      // the entry first and then waits for the count, never frees a display
      // this call still holds.
      fanout->preview_in_use.fetch_add(1);
      if (PreviewDisplay* p = fanout->preview.load(); p && p->show)
        p->show(p->state, width, height, data, length);
      fanout->preview_in_use.fetch_sub(1);
      break;
    }
    case kStreamSub:
      if (StreamEncoder* e = fanout->sub_encoder; e && e->push_frame)
        e->push_frame(e->state, width, height, data, length);
      break;
    case kStreamAudio:
      if (StreamEncoder* e = fanout->main_encoder; e && e->push_audio)
        e->push_audio(e->state, data, length);
      break;
    default:
      break;
  }
}

PreviewDisplay* take_preview(RawFanout* fanout) {
  if (!fanout) return nullptr;
  // After the exchange, new frames read null; only frames counted earlier may still hold the old
  // display, hence the wait.
  PreviewDisplay* display = fanout->preview.exchange(nullptr);
  while (fanout->preview_in_use.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return display;
}

void dispatch_encoded_frame(EncodedFanout* fanout, int stream, int frame_type,
                            const uint8_t* data, int length, uint32_t time_ms) {
  if (!fanout) return;
  if (Recorder* r = fanout->recorder; r && r->write_frame)
    r->write_frame(r->state, stream, frame_type, data, length, time_ms);
  if (RemoteSink* s = fanout->remote_sink; s && s->push)
    s->push(s->state, stream, frame_type, data, length, time_ms);
}

// Runs without a lock, so it relies on the recorder being given it only while both encoders exist;
// answers 0 when there is no runtime, no encoder or no key-frame entry.
int request_encoder_key_frame(void* runtime, int stream) {
  if (!runtime) return 0;
  const ChannelRuntime& rt = *static_cast<const ChannelRuntime*>(runtime);
  StreamEncoder* encoder = stream == kStreamMain ? rt.main_stream_encoder : rt.sub_stream_encoder;
  return encoder && encoder->request_key_frame ? encoder->request_key_frame(encoder->state) : 0;
}

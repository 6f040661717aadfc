#include "capture/channel_lifecycle.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/camera_capture.h"
#include "capture/channel_callbacks.h"
#include "capture/motion_detector.h"
#include "capture/remote_sink.h"
#include "capture/stream_encoder.h"
#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "store/recorder.h"

namespace {

enum class BuildResult { kNotConfigured, kAlreadyRunning, kCaptureFailed, kRegistered, kRefused };

constexpr size_t kRootBufferSize = 1024;

// Two locks per channel. The operation lock makes each start, restart and
// stop whole against the others, so that a stop from the user interface
// and a restart from the watchdog never interleave (a stop that unregisters
// before the restart registers, and frees after it built, would leave the
// channel registered but idle). The object lock guards the objects
// themselves; the remote-access callbacks take only that one, because a
// stop holds its operation lock while the library waits for those
// callbacks to return.
std::mutex operation_locks[kMaxChannels];
std::mutex lifecycle_locks[kMaxChannels];
// What each channel was last registered with; the library keeps a copy.
ChannelRecord channel_records[kMaxChannels];

std::mutex factories_lock;
PipelineFactories factories = default_pipeline_factories();

bool valid_channel(int channel) { return channel >= 0 && channel < kMaxChannels; }

bool slot_running(const ChannelRuntime& rt) {
  return rt.camera_capture || rt.main_stream_encoder || rt.sub_stream_encoder ||
         rt.motion_detector || rt.recorder || rt.remote_sink;
}

void read_record_root(char* root) {
  std::memset(root, 0, kRootBufferSize);
  sysconf_get_root(root);
}

// Destroys the takers of a channel whose capture is stopped, each only
// after its fan-out entry is cleared, in the order in which their
// producers must end: the encoders (producers of encoded frames) before the
// recorder and the sink. The preview entry belongs to the settings pages.
void destroy_takers(ChannelRuntime& rt) {
  // The recorder stops asking the encoders for key frames before they go.
  if (rt.recorder) recorder_set_key_frame_request(rt.recorder->state, nullptr, nullptr);
  rt.raw_fanout.main_encoder = nullptr;
  release_ops_object(rt.main_stream_encoder, &StreamEncoder::destroy);
  rt.raw_fanout.sub_encoder = nullptr;
  release_ops_object(rt.sub_stream_encoder, &StreamEncoder::destroy);
  rt.raw_fanout.motion_detector = nullptr;
  release_ops_object(rt.motion_detector, &MotionDetector::destroy);
  rt.encoded_fanout.recorder = nullptr;
  release_ops_object(rt.recorder, &Recorder::destroy);
  rt.encoded_fanout.remote_sink = nullptr;
  release_ops_object(rt.remote_sink, &RemoteSink::destroy);
}

PcCameraFields pc_camera_fields(const CameraRecord& camera) {
  PcCameraFields fields{};
  std::memcpy(fields.name, camera.name, sizeof(fields.name));
  fields.name[sizeof(fields.name) - 1] = '\0';
  fields.device_number = camera.source.pc.device_number;
  fields.flip = camera.source.pc.flip;
  return fields;
}

int start_capture(ChannelRuntime& rt, const CameraRecord& camera, const PipelineFactories& f) {
  StreamSizes sizes{camera.main_stream.resolution, camera.sub_stream.resolution,
                    camera.source.pc.flip};
  PcCameraFields fields = pc_camera_fields(camera);
  rt.camera_capture =
      f.capture_start ? f.capture_start(&fields, &sizes, &rt.raw_fanout, dispatch_raw_frame)
                      : nullptr;
  return rt.camera_capture ? 0 : -1;
}

// The camera's name as the library takes it: UTF-8, at most 63 bytes, cut
// at a character boundary. Empty for an empty slot.
void utf8_channel_name(const CameraRecord& camera, char (&name)[64]) {
  std::memset(name, 0, sizeof(name));
  if (camera.type < kCameraPc || camera.type > kCameraUrl) return;
  std::string utf8 = platform::gbk_to_utf8(
      std::string_view(camera.name, strnlen(camera.name, sizeof(camera.name))));
  size_t length = std::min(utf8.size(), sizeof(name) - 1);
  while (length > 0 && length < utf8.size() && (uint8_t(utf8[length]) & 0xC0) == 0x80) --length;
  std::memcpy(name, utf8.data(), length);
}

void fill_channel_record(int channel, const PipelineFactories& f) {
  ChannelRecord& record = channel_records[channel];
  std::memset(&record, 0, sizeof(record));
  record.user = &channel_runtime_table[channel];
  record.channel = channel;
  utf8_channel_name(camera_table[channel], record.name);
  std::memcpy(record.model.model, "PCCAM", 5);
  record.model.device_type = 98;
  record.model.version_word1 = 1;
  record.model.version_word2 = 2;
  if (f.fill_channel_callbacks) f.fill_channel_callbacks(&record);
}

BuildResult build_channel(int channel) {
  const CameraRecord& camera = camera_table[channel];
  if (camera.type == kCameraEmpty) return BuildResult::kNotConfigured;
  ChannelRuntime& rt = channel_runtime_table[channel];
  if (slot_running(rt)) return BuildResult::kAlreadyRunning;
  PipelineFactories f = pipeline_factories();
  char root[kRootBufferSize];
  read_record_root(root);

  rt.remote_sink = remote_sink_create(channel);
  rt.recorder = recorder_create(channel, root, &camera.record_schedule);
  rt.encoded_fanout.recorder = rt.recorder;
  rt.encoded_fanout.remote_sink = rt.remote_sink;
  if (f.encoder_create) {
    rt.main_stream_encoder = f.encoder_create(kStreamMain, 1, &rt.encoded_fanout,
                                              &camera.main_stream, dispatch_encoded_frame);
  }
  rt.raw_fanout.main_encoder = rt.main_stream_encoder;
  if (f.encoder_create) {
    rt.sub_stream_encoder = f.encoder_create(kStreamSub, 0, &rt.encoded_fanout,
                                             &camera.sub_stream, dispatch_encoded_frame);
  }
  rt.raw_fanout.sub_encoder = rt.sub_stream_encoder;
  if (rt.recorder) recorder_set_key_frame_request(rt.recorder->state, request_encoder_key_frame, &rt);
  if (f.motion_detector_create)
    rt.motion_detector = f.motion_detector_create(channel, root, &camera.motion);
  rt.raw_fanout.motion_detector = rt.motion_detector;
  if (camera.type == kCameraPc && start_capture(rt, camera, f) != 0) {
    destroy_takers(rt);
    return BuildResult::kCaptureFailed;
  }

  fill_channel_record(channel, f);
  return tarnwick_startchl(&channel_records[channel]) ? BuildResult::kRegistered
                                                       : BuildResult::kRefused;
}

}  // namespace

PipelineFactories default_pipeline_factories() {
  return PipelineFactories{encoder_create, motion_detector_create, capture_start,
                           fill_channel_callbacks};
}

PipelineFactories pipeline_factories() {
  std::lock_guard<std::mutex> guard(factories_lock);
  return factories;
}

void set_pipeline_factories(const PipelineFactories& f) {
  std::lock_guard<std::mutex> guard(factories_lock);
  factories = f;
}

int start_channel(int channel) {
  if (!valid_channel(channel)) return -1;
  BuildResult result;
  {
    std::lock_guard<std::mutex> operation(operation_locks[channel]);
    std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
    result = build_channel(channel);
    // A channel started afresh begins with no stall of an earlier run.
    if (result == BuildResult::kRegistered || result == BuildResult::kRefused) stall_flags[channel].store(0);
  }
  switch (result) {
    case BuildResult::kCaptureFailed:
      return -1;
    case BuildResult::kRefused:
      // Told outside the channel's locks: the box waits for the user.
      platform::show_message_box("开启通道失败!\n", "", MB_OK);
      return 0;
    default:
      return 0;
  }
}

int restart_channel(int channel) {
  if (!valid_channel(channel)) return -1;
  std::lock_guard<std::mutex> operation(operation_locks[channel]);
  std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
  switch (build_channel(channel)) {
    case BuildResult::kNotConfigured:
    case BuildResult::kCaptureFailed:
      return -1;
    default:
      return 0;
  }
}

int stop_channel(int channel) {
  if (!valid_channel(channel)) return 0;
  std::lock_guard<std::mutex> operation(operation_locks[channel]);
  // Without the channel's object lock: the library waits here for the
  // channel's viewers to leave, and one of them may be inside a callback
  // that renames the channel.
  if (camera_table[channel].type != kCameraEmpty) tarnwick_stopchl(channel);
  std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
  ChannelRuntime& rt = channel_runtime_table[channel];
  release_ops_object(rt.camera_capture, &CameraCapture::stop);
  destroy_takers(rt);
  return 0;
}

int rename_channel(int channel) {
  if (!valid_channel(channel)) return -1;
  std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
  ChannelRuntime& rt = channel_runtime_table[channel];
  const CameraRecord& camera = camera_table[channel];
  release_ops_object(rt.camera_capture, &CameraCapture::stop);
  if (camera.type == kCameraPc && start_capture(rt, camera, pipeline_factories()) != 0) {
    destroy_takers(rt);
    raise_stall(channel, StallReason::kCaptureNotReopened);
    return -1;
  }
  ChannelRecord& record = channel_records[channel];
  utf8_channel_name(camera, record.name);
  tarnwick_updatename(channel, record.name);
  return 0;
}

int apply_record_root() {
  char root[kRootBufferSize];
  read_record_root(root);
  for (int channel = 0; channel < kMaxChannels; ++channel) {
    if (camera_table[channel].type == kCameraEmpty) continue;
    std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
    ChannelRuntime& rt = channel_runtime_table[channel];
    if (MotionDetector* m = rt.motion_detector; m && m->set_root) m->set_root(m->state, root);
    if (Recorder* r = rt.recorder; r && r->set_root) r->set_root(r->state, root);
  }
  return 0;
}

bool with_channel_objects(int channel, const std::function<void(ChannelRuntime&)>& use) {
  if (!valid_channel(channel)) return false;
  std::lock_guard<std::mutex> guard(lifecycle_locks[channel]);
  use(channel_runtime_table[channel]);
  return true;
}

#include "capture/camera_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "capture/audio_queue.h"
#include "capture/camera_numbers.h"
#include "capture/capture_format.h"
#include "capture/mjpeg_decoder.h"
#include "capture/picture_stamp.h"
#include "capture/program_folder.h"
#include "capture/raw_picture_number.h"
#include "capture/stream_encoder.h"
#include "capture/stream_scaler.h"
#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "platform/base/paths.h"
#include "platform/media/video_input.h"
#include "platform/media/wave_in.h"

namespace {

constexpr int kNoChannel = -1;
constexpr WORD kUnknownId = 0xFFFF;
constexpr char kFontFileName[] = "M.ttf";

struct CaptureState {
  std::thread thread;
  std::atomic<int> stop{0};

  // Guards the sizes and the name, which the user-interface and library
  // threads read and write while the capture thread reads them.
  std::mutex lock;
  PcCameraFields camera{};
  StreamSizes sizes{};

  RawFanout* fanout = nullptr;
  RawFrameCallback callback = nullptr;
  int channel = kNoChannel;  // whose stall flag a lost camera raises

  std::unique_ptr<platform::VideoCaptureGraph> graph;
  int width = 0;
  int height = 0;
  SourceFormat source_format = kSourceYuyv;
  std::unique_ptr<MjpegDecoder> decoder;

  AudioQueue audio;
  HWAVEIN wave_in = nullptr;
  WAVEFORMATEX wave_format{};
  WAVEHDR* headers = nullptr;  // kSoundBlockCount of them
  char* buffers = nullptr;     // kSoundBlockCount x kSoundBlockBytes
  std::atomic<int> sound_running{0};
};

CaptureState* state_of(void* state) { return static_cast<CaptureState*>(state); }

// The channel whose raw fan-out this is; the preview's own fan-out has none.
int channel_of_fanout(const RawFanout* fanout) {
  for (int channel = 0; channel < kMaxChannels; ++channel)
    if (&channel_runtime_table[channel].raw_fanout == fanout) return channel;
  return kNoChannel;
}

void raise_stall_flag(const CaptureState* s, StallReason reason) {
  if (s->channel != kNoChannel) raise_stall(s->channel, reason);
}

std::atomic<int> stall_time_ms{kCaptureStallMs};

// The device with that number, the numbering the camera list shows.
std::optional<platform::VideoInputDevice> find_device(int device_number) {
  if (device_number <= 0) return std::nullopt;
  for (const NumberedVideoDevice& entry : numbered_video_devices())
    if (entry.number == device_number) return entry.device;
  return std::nullopt;
}

void ask_for_capture_format(platform::VideoCaptureGraph& graph) {
  int count = 0, record_size = 0;
  if (!graph.GetNumberOfCapabilities(&count, &record_size)) return;
  std::vector<platform::VideoFormat> caps;
  for (int i = 0; i < count; ++i) {
    platform::VideoFormat format;
    if (graph.GetStreamCaps(i, &format)) caps.push_back(format);
  }
  platform::VideoFormat current;
  if (!graph.GetFormat(&current)) return;
  graph.SetFormat(choose_capture_format(caps, record_size, current));
}

// Builds, connects and runs the camera's graph; false when any step fails.
bool start_camera(CaptureState* s) {
  std::optional<platform::VideoInputDevice> device = find_device(s->camera.device_number);
  if (!device) return false;
  s->graph = platform::VideoCaptureGraph::Build(*device);
  if (!s->graph) return false;
  ask_for_capture_format(*s->graph);
  platform::VideoFormat connected;
  if (!s->graph->RenderStream() || !s->graph->GetConnectedMediaType(&connected)) return false;
  if (connected.width <= 0 || connected.height <= 0) return false;
  s->width = connected.width;
  s->height = connected.height;
  s->source_format = source_format_of(connected.subtype);
  if (s->source_format == kSourceMjpeg) {
    s->decoder = MjpegDecoder::create(s->width, s->height);
    if (!s->decoder) return false;
  }
  return s->graph->Run();
}

// ---- sound ----

void free_sound_buffers(CaptureState* s, HWAVEIN device) {
  if (!s->headers) return;
  for (int i = 0; i < kSoundBlockCount; ++i)
    if (device) waveInUnprepareHeader(device, &s->headers[i], sizeof(WAVEHDR));
  delete[] s->headers;
  delete[] s->buffers;
  s->headers = nullptr;
  s->buffers = nullptr;
}

void wavein_callback(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                     DWORD_PTR) {
  CaptureState* s = reinterpret_cast<CaptureState*>(instance);
  if (message == WIM_DATA) {
    WAVEHDR* header = reinterpret_cast<WAVEHDR*>(param1);
    if (header->dwBytesRecorded > 0 && s->stop.load() == 0)
      s->audio.push(reinterpret_cast<const uint8_t*>(header->lpData), int(header->dwBytesRecorded));
    if (s->sound_running.load()) waveInAddBuffer(device, header, sizeof(WAVEHDR));
  } else if (message == WIM_CLOSE) {
    free_sound_buffers(s, device);
    s->audio.push(nullptr, 0);
  }
}

// The last sound input with known identifiers, else the first.
UINT choose_sound_input() {
  UINT chosen = 0;
  const UINT count = waveInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    WAVEINCAPSA caps;
    if (waveInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && caps.wMid != kUnknownId &&
        caps.wPid != kUnknownId)
      chosen = i;
  }
  return chosen;
}

// Records sound into the queue when a sound input opens; without one the
// capture runs silent.
void start_sound(CaptureState* s) {
  s->wave_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  if (waveInOpen(&s->wave_in, choose_sound_input(), &s->wave_format,
                 reinterpret_cast<DWORD_PTR>(&wavein_callback), reinterpret_cast<DWORD_PTR>(s),
                 CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    s->wave_in = nullptr;
    return;
  }
  s->headers = new (std::nothrow) WAVEHDR[kSoundBlockCount]();
  s->buffers = new (std::nothrow) char[size_t(kSoundBlockCount) * kSoundBlockBytes];
  if (!s->headers || !s->buffers) {
    waveInClose(s->wave_in);  // frees what was allocated
    s->wave_in = nullptr;
    return;
  }
  for (int i = 0; i < kSoundBlockCount; ++i) {
    WAVEHDR& header = s->headers[i];
    header.lpData = s->buffers + size_t(i) * kSoundBlockBytes;
    header.dwBufferLength = kSoundBlockBytes;
    waveInPrepareHeader(s->wave_in, &header, sizeof(WAVEHDR));
    waveInAddBuffer(s->wave_in, &header, sizeof(WAVEHDR));
  }
  s->sound_running = 1;
  waveInStart(s->wave_in);
}

void stop_sound(CaptureState* s) {
  if (!s->wave_in) return;
  waveInStop(s->wave_in);
  waveInReset(s->wave_in);
  if (waveInClose(s->wave_in) == MMSYSERR_NOERROR) s->wave_in = nullptr;
}

// ---- the capture thread ----

class CaptureThread {
 public:
  explicit CaptureThread(CaptureState* s)
      : s_(s), source_{nullptr, s->width, s->height, s->source_format} {}

  void run() {
    if (!set_up()) {
      // Encoders would go on recording the last picture for ever: let the
      // watchdog rebuild the channel instead (it says so).
      raise_stall_flag(s_, StallReason::kCaptureEnded);
      return;
    }
    sample_seen_at_ = std::chrono::steady_clock::now();
    while (true) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kCaptureCycleMs));
      if (s_->stop.load() == 1 || !s_->graph) break;
      cycle();
    }
  }

 private:
  bool set_up() {
    // Never smaller than one picture of the connected format, so a short
    // sample cannot make the scaler read past the buffer.
    size_t picture_bytes = size_t(s_->width) * s_->height * 2;
    if (s_->source_format == kSourceI420) picture_bytes = size_t(s_->width) * s_->height * 3 / 2;
    if (s_->source_format == kSourceMjpeg) picture_bytes = 0;
    try {
      grab_.assign(std::max<size_t>(kGrabBufferSize, picture_bytes), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (s_->source_format == kSourceMjpeg) {
      source_.data = s_->decoder->yuyv();
      source_.format = kSourceYuyv;
    }
    StreamSizes sizes = current_sizes();
    main_.configure(source_, resolution_size(sizes.main_resolution));
    sub_.configure(source_, resolution_size(sizes.sub_resolution));
    char name[sizeof(s_->camera.name)];
    {
      std::lock_guard<std::mutex> guard(s_->lock);
      std::memcpy(name, s_->camera.name, sizeof(name));
    }
    name[sizeof(name) - 1] = '\0';
    const std::string font = platform::join_path(program_folder, kFontFileName);
    stamp_ = std::make_unique<PictureStamp>(font.c_str(), name);
    return true;
  }

  StreamSizes current_sizes() {
    std::lock_guard<std::mutex> guard(s_->lock);
    return s_->sizes;
  }

  void report_lost_camera() {
    if (lost_reported_ || !s_->graph->DeviceLost()) return;
    lost_reported_ = true;
    raise_stall_flag(s_, StallReason::kCameraLost);
  }

  // A camera is stalled when its samples stop, not when they repeat the
  // same pixels: a still scene is recorded as any other. Told once per
  // capture; the watchdog makes a new one.
  void watch_for_new_samples(uint64_t sample) {
    const auto now = std::chrono::steady_clock::now();
    if (sample != seen_sample_) {
      seen_sample_ = sample;
      sample_seen_at_ = now;
      return;
    }
    if (stall_reported_ || lost_reported_) return;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - sample_seen_at_).count();
    if (waited < stall_time_ms.load()) return;
    stall_reported_ = true;
    raise_stall_flag(s_, StallReason::kNoNewPicture);
  }

  // Copies the newest sample into the grab buffer; false when there is none.
  bool grab_sample(long* length) {
    long size = 0;
    if (!s_->graph->GetCurrentBuffer(&size, nullptr)) return false;
    if (size_t(size) > grab_.size()) {
      try {
        grab_.resize(size_t(size));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    *length = long(grab_.size());
    return s_->graph->GetCurrentBuffer(length, grab_.data());
  }

  // Hands on one stream's picture, scaled from the source now, or, when
  // `again`, the one scaled before. False when the stream's size changed:
  // the scaler is remade and this cycle ends.
  bool produce(StreamScaler& scaler, int resolution, int kind, bool again) {
    const PictureSize wanted = resolution_size(resolution);
    const PictureSize held = scaler.size();
    if (wanted.width != held.width || wanted.height != held.height) {
      scaler.configure(source_, wanted);
      handed_ = HandedPictures{};
      return false;
    }
    const bool ready = again ? !scaler.idle() : scaler.scale(source_);
    if (!ready) {
      if (!scaler.idle()) handed_ = HandedPictures{};
      return true;
    }
    if (s_->callback)
      s_->callback(s_->fanout, kind, held.width, held.height, scaler.picture(), scaler.length());
    return true;
  }

  // What the pictures in the scalers were made from: a camera sample and
  // the second stamped into it. The same sample stamped with the same
  // second gives the same bytes, so those pictures are handed on again
  // instead of copying, stamping and scaling the sample once more (the
  // camera delivers fewer pictures than the cycle runs).
  struct HandedPictures {
    uint64_t number = 0;  // raw picture number; 0: nothing to hand on again
    uint64_t sample = 0;
    int64_t second = 0;
    bool made_from(uint64_t other_sample, int64_t other_second) const {
      return number != 0 && sample == other_sample && second == other_second;
    }
  };

  // Copies, decodes and stamps the newest sample into the source picture.
  bool make_source(const platform::LocalTime& now) {
    long length = 0;
    if (!grab_sample(&length)) return false;
    if (s_->source_format == kSourceMjpeg)
      s_->decoder->decode(grab_.data(), int(length));  // undecodable: the last picture again
    else
      source_.data = grab_.data();
    stamp_->stamp(source_, now);
    return true;
  }

  void cycle() {
    report_lost_camera();
    // Read before the copy: a sample that comes in between is then taken
    // for a new one next cycle, never one that came in for an old one.
    const uint64_t sample = s_->graph->CurrentSampleNumber();
    watch_for_new_samples(sample);
    const platform::LocalTime now = platform::local_now();
    const int64_t second = whole_seconds(now);
    const bool again = handed_.made_from(sample, second);
    if (!again) {
      handed_ = HandedPictures{};
      if (!make_source(now)) return;
    }
    const uint64_t number = again ? handed_.number : raw_picture_number_new();
    raw_picture_number_set(number);
    const StreamSizes sizes = current_sizes();
    // A fresh pair of pictures may be handed on again once both streams
    // were made from this sample; produce() forgets it when one was not.
    if (!again) handed_ = HandedPictures{number, sample, second};
    if (!produce(main_, sizes.main_resolution, 0, again)) return;
    if (!produce(sub_, sizes.sub_resolution, 1, again)) return;
    std::unique_ptr<AudioBlock> block = s_->audio.pop();
    if (block && block->length > 0 && s_->callback)
      s_->callback(s_->fanout, 2, 0, 0, block->data.data(), block->length);
  }

  static int64_t whole_seconds(const platform::LocalTime& time) {
    return time.epoch_ms / 1000 - (time.epoch_ms % 1000 < 0 ? 1 : 0);
  }

  CaptureState* s_;
  SourcePicture source_;
  std::vector<uint8_t> grab_;
  StreamScaler main_;
  StreamScaler sub_;
  std::unique_ptr<PictureStamp> stamp_;
  HandedPictures handed_;
  bool lost_reported_ = false;
  uint64_t seen_sample_ = 0;
  std::chrono::steady_clock::time_point sample_seen_at_;
  bool stall_reported_ = false;
};

}  // namespace

CameraCapture* capture_start(const PcCameraFields* camera, const StreamSizes* sizes,
                             RawFanout* fanout, RawFrameCallback callback) {
  if (!camera || !sizes) return nullptr;
  auto* table = static_cast<CameraCapture*>(std::calloc(1, sizeof(CameraCapture)));
  CaptureState* s = new (std::nothrow) CaptureState();
  if (!table || !s) {
    std::free(table);
    delete s;
    return nullptr;
  }
  table->state = s;
  table->get_stream_sizes = capture_get_stream_sizes;
  table->set_stream_sizes = capture_set_stream_sizes;
  table->get_name = capture_get_name;
  table->set_name = capture_set_name;
  table->device_control = nullptr;
  table->stop = capture_stop;
  s->camera = *camera;
  s->camera.name[sizeof(s->camera.name) - 1] = '\0';
  s->sizes = *sizes;
  s->fanout = fanout;
  s->callback = callback;
  s->channel = channel_of_fanout(fanout);

  if (!start_camera(s)) {
    capture_stop(s);
    std::free(table);
    return nullptr;
  }
  start_sound(s);
  try {
    s->thread = std::thread([s] { CaptureThread(s).run(); });
  } catch (const std::system_error&) {
    capture_stop(s);
    std::free(table);
    return nullptr;
  }
  return table;
}

void capture_set_stall_time_ms(int ms) { stall_time_ms.store(ms > 0 ? ms : kCaptureStallMs); }

int capture_get_stream_sizes(void* state, StreamSizes* out) {
  CaptureState* s = state_of(state);
  if (!s || !out) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  *out = s->sizes;
  return 0;
}

int capture_set_stream_sizes(void* state, const StreamSizes* sizes) {
  CaptureState* s = state_of(state);
  if (!s || !sizes) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  s->sizes = *sizes;
  return 0;
}

int capture_get_name(void* state, char* out) {
  CaptureState* s = state_of(state);
  if (!s || !out) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  std::memcpy(out, s->camera.name, strnlen(s->camera.name, sizeof(s->camera.name) - 1));
  return 0;
}

int capture_set_name(void* state, const char* name) {
  CaptureState* s = state_of(state);
  if (!s || !name) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  std::snprintf(s->camera.name, sizeof(s->camera.name), "%s", name);
  return 0;
}

int capture_stop(void* state) {
  CaptureState* s = state_of(state);
  if (!s) return -1;
  s->sound_running = 0;
  s->stop = 1;
  if (s->graph) s->graph->Stop();
  stop_sound(s);
  if (s->thread.joinable()) s->thread.join();
  s->graph.reset();
  s->decoder.reset();
  s->audio.clear();
  // A device that would not close still holds its buffers: they stay.
  if (!s->wave_in) free_sound_buffers(s, nullptr);
  delete s;
  return 0;
}

int Tarnwick_EnumPCCamera(int capacity, CameraEntry* entries) {
  if (capacity < 0 || (capacity > 0 && !entries)) return -1;
  int count = 0;
  for (const NumberedVideoDevice& numbered : numbered_video_devices()) {
    if (count >= capacity) break;
    const platform::VideoInputDevice& device = numbered.device;
    if (!device.name_readable || numbered.number <= 0) {
      platform::show_message_box("Read FriendlyName failed!", "Tarnwick_EnumPCCamera",
                                 MB_ICONERROR);
      continue;
    }
    CameraEntry& entry = entries[count];
    std::memset(entry.name, 0, sizeof(entry.name));
    std::memcpy(entry.name, device.friendly_name.data(),
                std::min(device.friendly_name.size(), sizeof(entry.name) - 1));
    entry.number = numbered.number;
    ++count;
  }
  return count;
}

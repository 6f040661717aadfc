#include "capture/stream_encoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "capture/g711_alaw.h"
#include "capture/raw_picture_number.h"
#include "platform/base/avrecord_log.h"
#include "platform/base/clock.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr PictureSize kResolutions[] = {
    {320, 240}, {352, 288}, {640, 480}, {720, 576}, {1280, 720}, {1920, 1080},
};

constexpr BitrateRates kMainRates[] = {
    {256, 384, 384}, {256, 384, 384},   {256, 384, 384},
    {512, 768, 768}, {768, 1024, 1024}, {1024, 1280, 1280},
};
constexpr BitrateRates kSubRates[] = {
    {128, 256, 256}, {256, 384, 384}, {384, 512, 512},
    {512, 640, 640}, {128, 256, 256}, {128, 256, 256},
};
constexpr int kRateLevels = int(std::size(kMainRates));

// H.264 level 3.0, as level_idc.
constexpr int kLevelIdc = 30;
// Pictures up to this many pixels are encoded by one thread; larger ones
// by two at most. Left to itself x264 takes a thread per core and, under
// "zerolatency", cuts every picture into as many slices: with two encoders
// per camera the threads' hand-overs cost more than the encoding.
constexpr int kOneThreadPixels = 640 * 480;
constexpr int kMostThreads = 2;

bool valid_yv12(int width, int height, int length) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return false;
  return int64_t(width) * height * 3 / 2 == length;
}

uint32_t now_ms_of_day() { return platform::local_now().ms_of_day(); }

// The newest picture the capture handed in.
struct StoredPicture {
  uint8_t* data = nullptr;
  int size = 0;
  int width = 0;
  int height = 0;
};

class EncoderState {
 public:
  EncoderState(int stream_kind, int audio, EncodedFanout* fanout, const StreamSettings& settings,
               EncodedFrameCallback callback)
      : stream_kind_(stream_kind),
        audio_(audio),
        fanout_(fanout),
        callback_(callback),
        settings_(settings) {
    pace_ms_.store(encoder_pace_ms(settings));
  }

  ~EncoderState() {
    close_x264();
    std::free(picture_.data);
    std::free(output_);
  }

  bool has_audio() const { return audio_ != 0; }

  // Starts the pacing thread; false when the system refuses a thread.
  bool start_thread() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void stop_thread() {
    {
      std::lock_guard<std::mutex> guard(stop_lock_);
      stop_.store(1);
    }
    stop_wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void open_x264_locked() {
    x264_param_t param;
    if (encoder_build_params(&param, stream_kind_, settings_) != 0) {
      avrecord_log_info("encoder: no x264 parameters for resolution %d\n", settings_.resolution);
      return;
    }
    x264_ = x264_encoder_open(&param);
    if (!x264_) {
      avrecord_log_info("encoder: x264 refused %dx%d\n", param.i_width, param.i_height);
      return;
    }
    param_ = param;
    next_pts_ = 0;
  }

  void store_picture(int width, int height, const uint8_t* data, int length) {
    // The capture handing on the picture it stored last: the bytes are
    // there already, and the encoder thread need not be waited for.
    const uint64_t number = raw_picture_number();
    if (raw_picture_repeats(number, stored_number_.load())) return;
    std::lock_guard<std::mutex> guard(mutex_);
    stored_number_.store(0);
    if (length != picture_.size) {
      std::free(picture_.data);
      picture_ = StoredPicture{};
      // A failed allocation leaves no picture; the next push tries again.
      auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(length)));
      if (!buffer) return;
      picture_ = StoredPicture{buffer, length, width, height};
    }
    picture_.width = width;
    picture_.height = height;
    std::memcpy(picture_.data, data, size_t(length));
    stored_number_.store(number);
  }

  void encode_sound(const uint8_t* data, int length) {
    int capacity = kSoundBufferSize;
    int written = g711_alaw_encode_buffer(sound_, &capacity, data, length);
    if (written > 0 && callback_)
      callback_(fanout_, kStreamAudio, kFrameAudio, sound_, written, now_ms_of_day());
  }

  StreamSettings settings() {
    std::lock_guard<std::mutex> guard(mutex_);
    return settings_;
  }

  void reconfigure(const StreamSettings& settings) {
    std::lock_guard<std::mutex> guard(mutex_);
    settings_ = settings;
    close_x264();
    open_x264_locked();
    pace_ms_.store(encoder_pace_ms(settings));
  }

  void request_key_frame() { key_frame_request_.store(1); }

  // One encoding step of the thread: true when a frame was handed on.
  bool encode_newest() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!x264_ || !picture_.data) return false;
    // Pictures of another size wait for the capture to catch up with a
    // reconfiguration.
    if (picture_.width != param_.i_width || picture_.height != param_.i_height) return false;

    bool key_requested = key_frame_request_.load() != 0;
    x264_picture_t in;
    fill_input_picture(&in, key_requested);
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int nal_count = 0;
    if (x264_encoder_encode(x264_, &nals, &nal_count, &in, &out) < 0) return false;

    int length = gather_without_sei(nals, nal_count);
    if (length <= 0) return false;
    bool key = out.b_keyframe || IS_X264_TYPE_I(out.i_type);
    // Zero latency gives the forced IDR back at once; should x264 ever hold
    // it, no other frame may reach a viewer waiting for its key frame.
    if (key_requested && !key) return false;
    if (key) key_frame_request_.store(0);
    if (callback_)
      callback_(fanout_, stream_kind_, key ? kFrameKey : kFrameOther, output_, length,
                now_ms_of_day());
    return true;
  }

 private:
  void close_x264() {
    if (x264_) x264_encoder_close(x264_);
    x264_ = nullptr;
  }

  // The stored picture is handed to x264 in place: x264 copies its input
  // into a frame of its own within the encode call, under our mutex.
  void fill_input_picture(x264_picture_t* in, bool force_idr) {
    x264_picture_init(in);
    in->i_type = force_idr ? X264_TYPE_IDR : X264_TYPE_AUTO;
    in->i_qpplus1 = X264_QP_AUTO;
    in->i_pts = next_pts_++;
    in->img.i_csp = X264_CSP_YV12;
    in->img.i_plane = 3;
    const int luma = picture_.width * picture_.height;
    in->img.plane[0] = picture_.data;
    in->img.plane[1] = picture_.data + luma;             // V
    in->img.plane[2] = picture_.data + luma + luma / 4;  // U
    in->img.i_stride[0] = picture_.width;
    in->img.i_stride[1] = picture_.width / 2;
    in->img.i_stride[2] = picture_.width / 2;
  }

  // Copies the NAL units (each with its start code) into the output buffer,
  // leaving out SEI units. The length, or -1 when the buffer cannot grow.
  int gather_without_sei(const x264_nal_t* nals, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i)
      if (nals[i].i_type != NAL_SEI) total += size_t(nals[i].i_payload);
    if (total > size_t(INT32_MAX)) return -1;
    if (total > output_capacity_) {
      auto* grown = static_cast<uint8_t*>(std::realloc(output_, total));
      if (!grown) return -1;
      output_ = grown;
      output_capacity_ = total;
    }
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
      if (nals[i].i_type == NAL_SEI) continue;
      std::memcpy(output_ + at, nals[i].p_payload, size_t(nals[i].i_payload));
      at += size_t(nals[i].i_payload);
    }
    return int(at);
  }

  void run() {
    while (stop_.load() == 0) {
      const auto cycle_start = SteadyClock::now();
      encode_newest();
      auto wake_at = cycle_start + std::chrono::milliseconds(pace_ms_.load());
      const auto now = SteadyClock::now();
      if (wake_at <= now) wake_at = now + std::chrono::milliseconds(1);
      std::unique_lock<std::mutex> lock(stop_lock_);
      stop_wake_.wait_until(lock, wake_at, [this] { return stop_.load() != 0; });
    }
  }

  std::thread thread_;
  std::atomic<int> stop_{0};
  std::atomic<int> key_frame_request_{0};
  // Guards the stored picture, the x264 encoder and its parameters, the
  // settings and the output buffer; held while a frame is handed on.
  std::mutex mutex_;
  // Lets destroy end the pause at once instead of waiting out a pace.
  std::mutex stop_lock_;
  std::condition_variable stop_wake_;

  const int stream_kind_;
  const int audio_;
  EncodedFanout* const fanout_;
  const EncodedFrameCallback callback_;
  StreamSettings settings_;
  std::atomic<int> pace_ms_{1000};

  x264_t* x264_ = nullptr;
  x264_param_t param_{};
  int64_t next_pts_ = 0;
  uint8_t* output_ = nullptr;
  size_t output_capacity_ = 0;
  // Used by the capture thread only.
  uint8_t sound_[kSoundBufferSize];
  StoredPicture picture_;
  // Raw picture number of the stored picture (0: not numbered); written
  // by the pushing thread under the mutex, read by it without.
  std::atomic<uint64_t> stored_number_{0};
};

EncoderState* state_of(void* state) { return static_cast<EncoderState*>(state); }

StreamEncoder* create_encoder(int stream_kind, int audio, EncodedFanout* fanout,
                              const StreamSettings* settings, EncodedFrameCallback callback,
                              bool paced) {
  if (!settings) return nullptr;
  auto* table = static_cast<StreamEncoder*>(std::calloc(1, sizeof(StreamEncoder)));
  if (!table) return nullptr;
  auto* state = new (std::nothrow) EncoderState(stream_kind, audio, fanout, *settings, callback);
  if (!state) {
    std::free(table);
    return nullptr;
  }
  table->state = state;
  table->push_frame = encoder_push_frame;
  table->push_audio = state->has_audio() ? encoder_push_audio : nullptr;
  table->get_config = encoder_get_config;
  table->reconfigure = encoder_reconfigure;
  table->request_key_frame = encoder_request_key_frame;
  table->destroy = encoder_destroy;
  // Builds the x264 encoder exactly as a reconfiguration does.
  state->reconfigure(*settings);
  if (paced && !state->start_thread()) {
    delete state;
    std::free(table);
    return nullptr;
  }
  return table;
}

}  // namespace

PictureSize resolution_size(int resolution_index) {
  if (resolution_index < 0 || resolution_index >= int(std::size(kResolutions))) return {0, 0};
  return kResolutions[resolution_index];
}

BitrateRates bitrate_rates(int stream_kind, int bitrate_level) {
  const BitrateRates* table = stream_kind == kStreamMain ? kMainRates : kSubRates;
  if (bitrate_level < 0 || bitrate_level >= kRateLevels) return table[0];
  return table[bitrate_level];
}

int clamped_fps(int fps) { return std::clamp(fps, kMinFps, kMaxFps); }

int clamped_key_interval(int key_interval) {
  return std::clamp(key_interval, kMinKeyInterval, kMaxKeyInterval);
}

int encoder_pace_ms(const StreamSettings& settings) { return 1000 / clamped_fps(settings.fps); }

int encoder_thread_count(PictureSize size) {
  return size.width * size.height <= kOneThreadPixels ? 1 : kMostThreads;
}

int encoder_build_params(x264_param_t* param, int stream_kind, const StreamSettings& settings) {
  x264_param_default(param);
  if (x264_param_apply_profile(param, "baseline") != 0) return -1;
  // Starts again from x264's defaults: the preset and the tune decide, and
  // all they choose is baseline-compatible.
  if (x264_param_default_preset(param, "ultrafast", "zerolatency") != 0) return -1;
  const PictureSize size = resolution_size(settings.resolution);
  if (size.width == 0) return -1;
  const int fps = clamped_fps(settings.fps);
  const BitrateRates rates = bitrate_rates(stream_kind, settings.bitrate_level);
  param->i_width = size.width;
  param->i_height = size.height;
  param->i_fps_num = uint32_t(fps);
  param->i_fps_den = 1;
  param->rc.i_bitrate = rates.bitrate;
  param->rc.i_vbv_max_bitrate = rates.vbv_max_rate;
  param->rc.i_vbv_buffer_size = rates.vbv_buffer_size;
  param->i_level_idc = kLevelIdc;
  param->rc.i_rc_method = X264_RC_ABR;
  param->i_keyint_max = clamped_key_interval(settings.key_interval) * fps;
  param->b_repeat_headers = 1;
  param->b_annexb = 1;
  // The tune's sliced threads cut one slice per thread: one thread gives
  // one slice per picture and no slice workers.
  param->i_threads = encoder_thread_count(size);
  param->i_lookahead_threads = 1;
  // x264's own statistics at every open and close would only fill the
  // console; its warnings and errors still show.
  param->i_log_level = X264_LOG_WARNING;
  return 0;
}

StreamEncoder* encoder_create(int stream_kind, int audio, EncodedFanout* fanout,
                              const StreamSettings* settings, EncodedFrameCallback callback) {
  return create_encoder(stream_kind, audio, fanout, settings, callback, true);
}

StreamEncoder* encoder_create_unpaced(int stream_kind, int audio, EncodedFanout* fanout,
                                      const StreamSettings* settings,
                                      EncodedFrameCallback callback) {
  return create_encoder(stream_kind, audio, fanout, settings, callback, false);
}

int encoder_push_frame(void* state, int width, int height, const uint8_t* data, int length) {
  if (!state || !data || !valid_yv12(width, height, length)) return -1;
  state_of(state)->store_picture(width, height, data, length);
  return 0;
}

int encoder_push_audio(void* state, const uint8_t* data, int length) {
  if (!state) return -1;
  state_of(state)->encode_sound(data, length);
  return 0;
}

int encoder_get_config(void* state, StreamSettings* out) {
  if (!state || !out) return -1;
  *out = state_of(state)->settings();
  return 0;
}

int encoder_reconfigure(void* state, const StreamSettings* settings) {
  if (!state || !settings) return -1;
  state_of(state)->reconfigure(*settings);
  return 0;
}

int encoder_request_key_frame(void* state) {
  if (!state) return -1;
  state_of(state)->request_key_frame();
  return 0;
}

int encoder_destroy(void* state) {
  if (!state) return 0;
  EncoderState* encoder = state_of(state);
  encoder->stop_thread();
  delete encoder;
  return 0;
}

int encoder_encode_newest(void* state) {
  if (!state) return 0;
  return state_of(state)->encode_newest() ? 1 : 0;
}

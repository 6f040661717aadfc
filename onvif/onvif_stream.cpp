#include "onvif/onvif_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include "onvif/onvif_device_query.h"
#include "onvif/onvif_stream_url.h"
#include "onvif/onvif_tuning.h"
#include "onvif/onvif_uri.h"

namespace {

constexpr size_t kKeyFrameSearchLimit = 50;
constexpr int kAudioBufferSize = 16384;
constexpr int kEmptyPacketWaitMs = 100;
constexpr int kWaitSliceMs = 20;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True, and from then on for this input, once no data has come for the I/O
// time-out.
bool went_silent(OnvifStreamClient* client) {
  if (client->silent.load()) return true;
  const int64_t last = client->last_data_ms.load();
  if (last > 0 && steady_ms() - last > onvif_tuning().stream_io_timeout_ms) {
    client->silent.store(true);
    return true;
  }
  return false;
}

// FFmpeg polls this while it waits: a close, or a stream gone silent, ends
// the wait. FFmpeg's own socket time-out is not enough: at the first one
// its H.264 parser hands out the frame it held back as if the read had
// worked, and only the next read would fail, a second time-out later.
int interrupt_requested(void* opaque) {
  auto* client = static_cast<OnvifStreamClient*>(opaque);
  return client->stop.load() || went_silent(client) ? 1 : 0;
}

// Data came: the silence watch starts again from now, unless this is the
// held-back frame of a read that timed out (the next read then fails).
void note_data(OnvifStreamClient* client) {
  if (!went_silent(client)) client->last_data_ms.store(steady_ms());
}

// Sleeps in short slices so that a close is never kept waiting.
void wait_unless_stopped(OnvifStreamClient* client, int ms) {
  for (int waited = 0; waited < ms && !client->stop.load(); waited += kWaitSliceMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kWaitSliceMs, ms - waited)));
  }
}

std::string error_text(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(error, text, sizeof text);
  return text;
}

void log_stream_failure(const OnvifStreamClient* client, const char* step, int error) {
  std::printf("%s error: %s (camera %s)\n", step, error_text(error).c_str(), client->device.c_str());
}

AVFormatContext* open_input(OnvifStreamClient* client) {
  // The watch runs from here: a camera that keeps the socket busy with
  // bytes that never make a packet (in the handshake or after it) would
  // otherwise hold the read for good. The handshake and the first packet
  // get one time-out more, so that FFmpeg can still fall back from UDP to
  // TCP after its own time-out.
  client->last_data_ms.store(steady_ms() + onvif_tuning().stream_io_timeout_ms);
  client->silent.store(false);
  AVFormatContext* input = avformat_alloc_context();
  if (!input) return nullptr;
  input->interrupt_callback.callback = interrupt_requested;
  input->interrupt_callback.opaque = client;
  // Without a socket time-out a camera that stops sending (or answering)
  // keeps the read, and so the thread, waiting for good.
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "timeout", int64_t(onvif_tuning().stream_io_timeout_ms) * 1000, 0);
  const int result = avformat_open_input(&input, client->url, nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    if (!client->stop.load()) log_stream_failure(client, "avformat_open_input", result);
    return nullptr;
  }
  return input;
}

int find_video_stream(const AVFormatContext* input) {
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_id == AV_CODEC_ID_H264) return int(i);
  }
  return -1;
}

const AVCodec* audio_decoder_for(const AVFormatContext* input, int* audio_index) {
  *audio_index = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      *audio_index = int(i);
      return avcodec_find_decoder(input->streams[i]->codecpar->codec_id);
    }
  }
  return nullptr;
}

void close_audio_decoder(OnvifStreamClient* client) { avcodec_free_context(&client->audio_decoder); }

// Finds the streams of a freshly opened input and opens the audio decoder.
// False when there is audio that cannot be decoded.
bool prepare_streams(OnvifStreamClient* client) {
  close_audio_decoder(client);
  client->video_index = find_video_stream(client->input);
  const AVCodec* codec = audio_decoder_for(client->input, &client->audio_index);
  if (client->audio_index < 0) return true;
  if (!codec) return false;
  client->audio_decoder = avcodec_alloc_context3(codec);
  if (!client->audio_decoder ||
      avcodec_parameters_to_context(client->audio_decoder,
                                    client->input->streams[client->audio_index]->codecpar) < 0 ||
      avcodec_open2(client->audio_decoder, codec, nullptr) < 0) {
    close_audio_decoder(client);
    return false;
  }
  return true;
}

void notify(OnvifStateCallback callback, OnvifStreamClient* client) {
  if (callback) callback(client->callbacks->user);
}

// The stream broke: tells the caller at once (when it was connected), then
// closes the input and opens the stream again, once a wait, until it opens
// (true) or the client is stopped (false).
bool reconnect(OnvifStreamClient* client, int read_error) {
  if (client->stop.load()) return false;
  log_stream_failure(client, "av_read_frame", read_error);
  if (client->connected) {
    client->connected = 0;
    notify(client->callbacks->disconnected, client);
  }
  avformat_close_input(&client->input);
  while (!client->stop.load()) {
    client->input = open_input(client);
    if (client->input) return true;
    wait_unless_stopped(client, onvif_tuning().reconnect_wait_ms);
  }
  return false;
}

// Sound that cannot be decoded: the thread gives up, and says so.
void report_audio_failure(OnvifStreamClient* client) {
  std::printf("can not open audio decoder (camera %s)\n", client->device.c_str());
  client->connected = 0;
  notify(client->callbacks->disconnected, client);
}

void deliver_video(OnvifStreamClient* client, const uint8_t* data, size_t size) {
  const size_t split = onvif_key_frame_split(data, size);
  if (split > 0) {
    client->dispatch(data, int(split), kOnvifVideoData, client->callbacks);
    client->dispatch(data + split, int(size - split), kOnvifVideoData, client->callbacks);
  } else {
    client->dispatch(data, int(size), kOnvifVideoData, client->callbacks);
  }
}

// Decoded samples of one frame: the packed buffer, or the first channel's
// plane of a planar format, at most kAudioBufferSize bytes.
void deliver_audio_frame(OnvifStreamClient* client, const AVFrame* frame) {
  const auto format = AVSampleFormat(frame->format);
  int bytes = frame->nb_samples * av_get_bytes_per_sample(format);
  if (!av_sample_fmt_is_planar(format)) bytes *= frame->ch_layout.nb_channels;
  bytes = std::min(bytes, kAudioBufferSize);
  if (bytes > 0) client->dispatch(frame->data[0], bytes, kOnvifAudioData, client->callbacks);
}

void deliver_audio(OnvifStreamClient* client, const AVPacket* packet, AVFrame* frame) {
  if (!client->audio_decoder || avcodec_send_packet(client->audio_decoder, packet) < 0) return;
  while (avcodec_receive_frame(client->audio_decoder, frame) == 0) {
    deliver_audio_frame(client, frame);
    av_frame_unref(frame);
  }
}

// A key frame: the packet says so, or it holds an IDR slice.
bool is_key_frame(const AVPacket* packet) {
  if (packet->flags & AV_PKT_FLAG_KEY) return true;
  const uint8_t* d = packet->data;
  for (int i = 0; i + 3 < packet->size; ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0x1F) == 5) return true;
  return false;
}

void deliver_parameter_sets(OnvifStreamClient* client) {
  const AVCodecParameters* video = client->input->streams[client->video_index]->codecpar;
  const std::vector<uint8_t> sets =
      onvif_parameter_sets_annexb(video->extradata, video->extradata ? size_t(video->extradata_size) : 0);
  if (!sets.empty()) client->dispatch(sets.data(), int(sets.size()), kOnvifVideoData, client->callbacks);
}

void release_client(OnvifStreamClient* client) {
  close_audio_decoder(client);
  avformat_close_input(&client->input);
  delete client->callbacks;
  delete client;
}

}  // namespace

int onvif_stream_init() {
  avformat_network_init();
  return 0;
}

int onvif_stream_deinit() {
  avformat_network_deinit();
  return 0;
}

int onvif_stream_dispatch(const uint8_t* data, int length, int type,
                          OnvifStreamCallbacks* callbacks) {
  if (!callbacks) return 0;
  if (type == kOnvifVideoData && callbacks->video) {
    callbacks->video(data, length, callbacks->user);
  } else if (type == kOnvifAudioData && callbacks->audio) {
    callbacks->audio(data, length, kOnvifAudioData, callbacks->user);
  }
  return 0;
}

std::vector<uint8_t> onvif_parameter_sets_annexb(const uint8_t* extradata, size_t size) {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
  std::vector<uint8_t> out;
  if (!extradata || size < 4) return out;
  // Already in start-code form, as FFmpeg keeps the SDP's sets.
  if (extradata[0] == 0 && extradata[1] == 0 && (extradata[2] == 1 || (extradata[2] == 0 && extradata[3] == 1)))
    return std::vector<uint8_t>(extradata, extradata + size);
  // An avcC record: version 1, four bytes of profile and sizes, then the
  // sequence parameter sets (count in the low 5 bits) and the picture
  // parameter sets (count in a byte), each behind a 16-bit length.
  if (extradata[0] != 1 || size < 7) return out;
  size_t at = 5;
  for (int group = 0; group < 2; ++group) {
    if (at >= size) return {};
    const int count = group == 0 ? extradata[at] & 0x1F : extradata[at];
    ++at;
    for (int i = 0; i < count; ++i) {
      if (at + 2 > size) return {};
      const size_t length = size_t(extradata[at]) << 8 | extradata[at + 1];
      at += 2;
      if (length == 0 || at + length > size) return {};
      out.insert(out.end(), kStartCode, kStartCode + 4);
      out.insert(out.end(), extradata + at, extradata + at + length);
      at += length;
    }
  }
  return out;
}

size_t onvif_key_frame_split(const uint8_t* data, size_t size) {
  if (!data || size < 5 || (data[4] != 0x27 && data[4] != 0x67)) return 0;
  const size_t limit = std::min(kKeyFrameSearchLimit, size - 4);
  for (size_t i = 1; i < limit; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 &&
        (data[i + 4] == 0x25 || data[i + 4] == 0x65)) {
      return i;
    }
  }
  // No IDR slice where it is expected: the packet is delivered as it came.
  return 0;
}

OnvifStreamClient* onvif_stream_open_url(const char* url, const OnvifStreamCallbacks& callbacks,
                                         const char* device) {
  const std::string shown = uri_without_credentials(url ? url : "");
  if (!url || std::strlen(url) >= sizeof(OnvifStreamClient::url)) {
    std::printf("stream address too long (camera %s)\n", device ? device : "");
    return nullptr;
  }
  auto* client = new OnvifStreamClient{};
  client->callbacks = new OnvifStreamCallbacks(callbacks);
  client->dispatch = onvif_stream_dispatch;
  client->video_index = -1;
  client->audio_index = -1;
  client->device = device ? device : shown;
  std::strcpy(client->url, url);
  std::printf("streamurl: %s\n", shown.c_str());

  client->input = open_input(client);
  if (!client->input) {
    release_client(client);
    return nullptr;
  }
  int audio_index = -1;
  if (!audio_decoder_for(client->input, &audio_index) && audio_index >= 0) {
    std::printf("can not find audio codec (camera %s)\n", client->device.c_str());
    release_client(client);
    return nullptr;
  }
  client->thread = std::thread(capture_loop, client);
  return client;
}

OnvifStreamClient* onvif_stream_open(const char* ip, int port, const char* user,
                                     const char* password, void* user_data, int sub_stream,
                                     OnvifStateCallback connected, OnvifStateCallback disconnected,
                                     OnvifVideoCallback video, OnvifAudioCallback audio,
                                     void* spare) {
  (void)port;
  char* uri = nullptr;
  const OnvifStreamChoice choice = sub_stream ? OnvifStreamChoice::kSmallest : OnvifStreamChoice::kMain;
  if (onvif_query_stream_uri(ip, user, password, choice, &uri) != 0) {
    std::printf("getOnvifRTSPStream Error (camera %s)\n", ip ? ip : "");
    return nullptr;
  }
  std::printf("rtsp:%s\n", uri_without_credentials(uri).c_str());
  std::string url;
  const bool fits = onvif_build_stream_url(uri, ip, user, password, &url);
  std::free(uri);
  const OnvifStreamCallbacks callbacks{user_data, video, audio, spare, connected, disconnected};
  if (!fits) {
    std::printf("stream address too long (camera %s)\n", ip);
    return nullptr;
  }
  return onvif_stream_open_url(url.c_str(), callbacks, ip);
}

void capture_loop(OnvifStreamClient* client) {
  if (!client) {
    std::printf("capture_loop client = NULL\n");
    return;
  }
  if (!prepare_streams(client)) {
    report_audio_failure(client);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool parameter_sets_due = true;  // once after every open
  while (packet && frame && !client->stop.load()) {
    const int read = av_read_frame(client->input, packet);
    if (read < 0) {
      if (!reconnect(client, read)) break;
      // A stream that came back may be laid out differently.
      if (!prepare_streams(client)) {
        report_audio_failure(client);
        break;
      }
      parameter_sets_due = true;
      continue;
    }
    if (packet->data && packet->size > 0) {
      note_data(client);
      if (!client->connected) {
        client->connected = 1;
        notify(client->callbacks->connected, client);
      }
      if (packet->stream_index == client->video_index) {
        if (parameter_sets_due && is_key_frame(packet)) {
          deliver_parameter_sets(client);
          parameter_sets_due = false;
        }
        deliver_video(client, packet->data, size_t(packet->size));
      } else if (packet->stream_index == client->audio_index) {
        deliver_audio(client, packet, frame);
      }
    } else {
      wait_unless_stopped(client, kEmptyPacketWaitMs);
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
}

int onvif_stream_close(OnvifStreamClient** client) {
  if (!client || !*client) return 0;
  OnvifStreamClient* stream = *client;
  stream->stop.store(1);
  if (stream->thread.joinable()) stream->thread.join();
  close_audio_decoder(stream);
  avformat_close_input(&stream->input);
  notify(stream->callbacks->disconnected, stream);
  release_client(stream);
  *client = nullptr;
  return 0;
}

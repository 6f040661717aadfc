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

int interrupt_requested(void* opaque) {
  return static_cast<OnvifStreamClient*>(opaque)->stop.load() ? 1 : 0;
}

// Sleeps in short slices so that a close is never kept waiting.
void wait_unless_stopped(OnvifStreamClient* client, int ms) {
  for (int waited = 0; waited < ms && !client->stop.load(); waited += kWaitSliceMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kWaitSliceMs, ms - waited)));
  }
}

AVFormatContext* open_input(OnvifStreamClient* client) {
  AVFormatContext* input = avformat_alloc_context();
  if (!input) return nullptr;
  input->interrupt_callback.callback = interrupt_requested;
  input->interrupt_callback.opaque = client;
  if (avformat_open_input(&input, client->url, nullptr, nullptr) < 0) return nullptr;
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

// Closes the broken input and opens the stream again, once a wait, until it
// opens (true) or the client is stopped (false).
bool reconnect(OnvifStreamClient* client) {
  avformat_close_input(&client->input);
  while (!client->stop.load()) {
    client->input = open_input(client);
    if (client->input) return true;
    if (client->connected) {
      client->connected = 0;
      notify(client->callbacks->disconnected, client);
    }
    wait_unless_stopped(client, onvif_tuning().reconnect_wait_ms);
  }
  return false;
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

OnvifStreamClient* onvif_stream_open_url(const char* url, const OnvifStreamCallbacks& callbacks) {
  if (!url || std::strlen(url) >= sizeof(OnvifStreamClient::url)) return nullptr;
  auto* client = new OnvifStreamClient{};
  client->callbacks = new OnvifStreamCallbacks(callbacks);
  client->dispatch = onvif_stream_dispatch;
  client->video_index = -1;
  client->audio_index = -1;
  std::strcpy(client->url, url);
  std::printf("streamurl: %s\n", uri_without_credentials(url).c_str());

  client->input = open_input(client);
  if (!client->input) {
    release_client(client);
    return nullptr;
  }
  int audio_index = -1;
  if (!audio_decoder_for(client->input, &audio_index) && audio_index >= 0) {
    std::printf("can not find audio codec\n");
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
  char* uri = nullptr;
  if (getOnvifRTSPStream(ip, port, user, password, &uri) != 0) {
    std::printf("getOnvifRTSPStream Error\n");
    return nullptr;
  }
  std::printf("rtsp:%s\n", uri_without_credentials(uri).c_str());
  std::string url;
  const bool fits = onvif_build_stream_url(uri, user, password, sub_stream != 0, &url);
  std::free(uri);
  if (!fits) return nullptr;
  const OnvifStreamCallbacks callbacks{user_data, video, audio, spare, connected, disconnected};
  return onvif_stream_open_url(url.c_str(), callbacks);
}

void capture_loop(OnvifStreamClient* client) {
  if (!client) {
    std::printf("capture_loop client = NULL\n");
    return;
  }
  if (!prepare_streams(client)) return;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (packet && frame && !client->stop.load()) {
    if (av_read_frame(client->input, packet) < 0) {
      if (!reconnect(client)) break;
      // A stream that came back may be laid out differently.
      if (!prepare_streams(client)) break;
      continue;
    }
    if (packet->data && packet->size > 0) {
      if (!client->connected) {
        client->connected = 1;
        notify(client->callbacks->connected, client);
      }
      if (packet->stream_index == client->video_index) {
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

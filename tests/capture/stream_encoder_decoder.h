// FFmpeg's decoders as the independent readers of what the encoders
// produce (H.264 pictures, G.711 sound), for the encoder and recording
// tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace testing_support {

struct DecodedPicture {
  int width;
  int height;
  double mean_luma;
};

// FFmpeg's decoder of one codec, fed one encoded frame at a time; each
// frame it decodes is handed to the caller before it is let go.
class FfmpegDecoder {
 public:
  explicit FfmpegDecoder(AVCodecID id) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(id);
    context_ = avcodec_alloc_context3(codec);
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_count = 1;
    // G.711 comes without a container to say its rate: 8 kHz mono.
    if (id == AV_CODEC_ID_PCM_ALAW) {
      context_->sample_rate = 8000;
      av_channel_layout_default(&context_->ch_layout, 1);
    }
    EXPECT_EQ(avcodec_open2(context_, codec, nullptr), 0);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~FfmpegDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  template <typename OnFrame>
  void decode(const std::vector<uint8_t>& bytes, OnFrame on_frame) {
    EXPECT_EQ(av_new_packet(packet_, int(bytes.size())), 0);
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    EXPECT_EQ(avcodec_send_packet(context_, packet_), 0);
    av_packet_unref(packet_);
    while (avcodec_receive_frame(context_, frame_) == 0) {
      on_frame(*frame_);
      av_frame_unref(frame_);
    }
  }

  // From the last parameter sets read.
  const AVCodecContext& context() const { return *context_; }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

class H264Decoder {
 public:
  // The pictures one encoded frame gives (one, for a zero-latency stream).
  std::vector<DecodedPicture> decode(const std::vector<uint8_t>& bytes) {
    std::vector<DecodedPicture> pictures;
    decoder_.decode(bytes, [&](const AVFrame& frame) {
      double sum = 0;
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) sum += frame.data[0][y * frame.linesize[0] + x];
      pictures.push_back({frame.width, frame.height, sum / (frame.width * frame.height)});
    });
    return pictures;
  }

  // From the last parameter sets read.
  int profile() const { return decoder_.context().profile; }
  int level() const { return decoder_.context().level; }

 private:
  FfmpegDecoder decoder_{AV_CODEC_ID_H264};
};

}  // namespace testing_support

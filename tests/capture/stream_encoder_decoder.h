// FFmpeg's H.264 decoder as the independent reader of what the encoders
// produce, for the encoder tests.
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

class H264Decoder {
 public:
  H264Decoder() {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    context_ = avcodec_alloc_context3(codec);
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_count = 1;
    EXPECT_EQ(avcodec_open2(context_, codec, nullptr), 0);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~H264Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // The pictures one encoded frame gives (one, for a zero-latency stream).
  std::vector<DecodedPicture> decode(const std::vector<uint8_t>& bytes) {
    std::vector<DecodedPicture> pictures;
    EXPECT_EQ(av_new_packet(packet_, int(bytes.size())), 0);
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    EXPECT_EQ(avcodec_send_packet(context_, packet_), 0);
    av_packet_unref(packet_);
    while (avcodec_receive_frame(context_, frame_) == 0) {
      double sum = 0;
      for (int y = 0; y < frame_->height; ++y)
        for (int x = 0; x < frame_->width; ++x) sum += frame_->data[0][y * frame_->linesize[0] + x];
      pictures.push_back({frame_->width, frame_->height, sum / (frame_->width * frame_->height)});
      av_frame_unref(frame_);
    }
    return pictures;
  }

  // From the last parameter sets read.
  int profile() const { return context_->profile; }
  int level() const { return context_->level; }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

}  // namespace testing_support

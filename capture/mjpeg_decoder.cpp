#include "capture/mjpeg_decoder.h"

#include <cstring>
#include <new>

#include "platform/media/av_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;
}  // namespace

std::unique_ptr<MjpegDecoder> MjpegDecoder::create(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (!codec) return nullptr;
  std::unique_ptr<MjpegDecoder> decoder(new (std::nothrow) MjpegDecoder);
  if (!decoder) return nullptr;
  decoder->width_ = width;
  decoder->height_ = height;
  decoder->context_ = avcodec_alloc_context3(codec);
  decoder->frame_ = av_frame_alloc();
  decoder->packet_ = av_packet_alloc();
  if (!decoder->context_ || !decoder->frame_ || !decoder->packet_) return nullptr;
  // A sample cut short or damaged on the wire would otherwise come out as a
  // picture patched with grey or garbage: treated as undecodable instead,
  // so the last good picture stays.
  decoder->context_->err_recognition |= AV_EF_EXPLODE;
  if (avcodec_open2(decoder->context_, codec, nullptr) < 0) return nullptr;
  try {
    // Black until the first sample decodes (the first ones of many cameras
    // are broken): zero bytes would be a green picture.
    decoder->yuyv_.resize(size_t(width) * height * 2);
    for (size_t i = 0; i < decoder->yuyv_.size(); i += 2) {
      decoder->yuyv_[i] = kBlackLuma;
      decoder->yuyv_[i + 1] = kNeutralChroma;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return decoder;
}

MjpegDecoder::~MjpegDecoder() {
  sws_freeContext(converter_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

bool MjpegDecoder::decode(const uint8_t* data, int size) {
  if (!data || size <= 0) return false;
  // A camera that sends broken samples sends them many times a second:
  // FFmpeg's lines about each one would flood standard error.
  platform::QuietAvLog quiet;
  try {
    input_.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(input_.data(), data, size_t(size));
  std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  // Each sample is a picture of its own: nothing of the last one may stay.
  avcodec_flush_buffers(context_);
  packet_->data = input_.data();
  packet_->size = size;
  bool decoded = avcodec_send_packet(context_, packet_) == 0 &&
                 avcodec_receive_frame(context_, frame_) == 0;
  packet_->data = nullptr;
  packet_->size = 0;
  if (!decoded) return false;
  converter_ = sws_getCachedContext(converter_, frame_->width, frame_->height,
                                    AVPixelFormat(frame_->format), width_, height_,
                                    AV_PIX_FMT_YUYV422, SWS_FAST_BILINEAR, nullptr, nullptr,
                                    nullptr);
  bool converted = false;
  if (converter_) {
    uint8_t* out[1] = {yuyv_.data()};
    const int strides[1] = {width_ * 2};
    converted = sws_scale(converter_, frame_->data, frame_->linesize, 0, frame_->height, out,
                          strides) > 0;
  }
  av_frame_unref(frame_);
  return converted;
}

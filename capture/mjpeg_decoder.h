// Decodes the JPEG samples of an MJPEG camera into a YUYV 4:2:2 picture of
// the connected size, the layout the capture stamps and scales. The
// conversion follows whatever layout each JPEG decodes to (4:2:2 and 4:2:0
// cameras alike).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class MjpegDecoder {
 public:
  // Null when FFmpeg's decoder cannot be set up or memory runs out.
  static std::unique_ptr<MjpegDecoder> create(int width, int height);
  ~MjpegDecoder();
  MjpegDecoder(const MjpegDecoder&) = delete;
  MjpegDecoder& operator=(const MjpegDecoder&) = delete;

  // Decodes one sample into the YUYV picture, scaled to the connected size
  // when the JPEG has another. False when it does not decode, damaged or
  // cut short samples included: the picture keeps the previous one (black
  // before the first). FFmpeg writes nothing about such samples.
  bool decode(const uint8_t* data, int size);
  uint8_t* yuyv() { return yuyv_.data(); }

 private:
  MjpegDecoder() = default;

  int width_ = 0;
  int height_ = 0;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* converter_ = nullptr;
  std::vector<uint8_t> input_;  // the sample with the decoder's padding
  std::vector<uint8_t> yuyv_;
};

/*
 * Scales a source picture, either planar I420 or packed YUYV, into a YV12 picture of a chosen size
 * using swscale's fast bilinear filter. configure builds the context from the source's size and
 * format and sizes the output buffer. Each source given to scale must then have that same size and
 * format, and scale returns false until a configure has succeeded.
 */
#include "capture/stream_scaler.h"

#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

AVPixelFormat pixel_format_of(SourceFormat format) {
  return format == kSourceI420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422;
}

// The planes of a source picture as swscale reads them.
void source_planes(const SourcePicture& source, const uint8_t* planes[3], int strides[3]) {
  const int w = source.width, h = source.height;
  if (source.format == kSourceI420) {
    planes[0] = source.data;
    // For 640x480, U starts at byte 307200 and V at 384000 (307200 + 320x240).
    planes[1] = source.data + size_t(w) * h;
    planes[2] = planes[1] + size_t(w / 2) * (h / 2);
    strides[0] = w;
    strides[1] = strides[2] = w / 2;
  } else {
    planes[0] = source.data;
    planes[1] = planes[2] = nullptr;
    // YUYV packs two bytes per pixel into one plane, so a 640-wide row is 1280 bytes.
    strides[0] = w * 2;
    strides[1] = strides[2] = 0;
  }
}

}  // namespace

StreamScaler::~StreamScaler() { release(); }

void StreamScaler::release() {
  sws_freeContext(context_);
  context_ = nullptr;
  size_ = PictureSize{0, 0};
  // Swapping with an empty vector frees the memory, which clear would keep.
  std::vector<uint8_t>().swap(picture_);
}

bool StreamScaler::configure(const SourcePicture& source, PictureSize size) {
  release();
  // A zero or negative size leaves the scaler unconfigured yet counts as success.
  if (size.width <= 0 || size.height <= 0) return true;
  try {
    picture_.resize(size_t(size.width) * size.height * 3 / 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  context_ = sws_getContext(source.width, source.height, pixel_format_of(source.format), size.width,
                            size.height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                            nullptr);
  if (!context_) {
    release();
    return false;
  }
  size_ = size;
  return true;
}

bool StreamScaler::scale(const SourcePicture& source) {
  if (!context_) return false;
  const uint8_t* planes[3];
  int strides[3];
  source_planes(source, planes, strides);
  const size_t luma = size_t(size_.width) * size_.height;
  const size_t chroma = luma / 4;
  // YV12: the V plane comes before the U plane.
  uint8_t* out[3] = {picture_.data(), picture_.data() + luma + chroma, picture_.data() + luma};
  const int out_strides[3] = {size_.width, size_.width / 2, size_.width / 2};
  // sws_scale returns the number of output rows written, so 0 means nothing was scaled.
  return sws_scale(context_, planes, strides, 0, source.height, out, out_strides) > 0;
}

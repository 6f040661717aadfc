// Scales a camera's source picture to one stream's size in YV12 (Y, then V,
// then U), the layout the encoders and the motion detector take. The output
// picture and the swscale context are made when the size changes, never
// per picture.
#pragma once
#include <cstdint>
#include <vector>

#include "capture/capture_format.h"
#include "capture/stream_encoder.h"

struct SwsContext;

class StreamScaler {
 public:
  StreamScaler() = default;
  ~StreamScaler();
  StreamScaler(const StreamScaler&) = delete;
  StreamScaler& operator=(const StreamScaler&) = delete;

  // Makes the output picture and the scaler from the source's size and
  // layout to `size`. A size of 0 x 0 (a resolution outside the table)
  // makes an idle scaler that produces nothing. False when memory runs
  // out; the scaler is then idle with size 0 x 0, so the next call retries.
  bool configure(const SourcePicture& source, PictureSize size);
  PictureSize size() const { return size_; }
  bool idle() const { return context_ == nullptr; }

  // Scales the source (of the configured size and layout) into the
  // output picture. False for an idle scaler.
  bool scale(const SourcePicture& source);
  const uint8_t* picture() const { return picture_.data(); }
  int length() const { return int(picture_.size()); }

 private:
  void release();

  PictureSize size_{0, 0};
  SwsContext* context_ = nullptr;
  std::vector<uint8_t> picture_;
};

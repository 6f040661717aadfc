// Which format a PC camera is asked for, and how the capture reads what
// it delivers.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/media/video_input.h"

// The layouts of a source picture as the capture reads it.
enum SourceFormat : int { kSourceYuyv = 0, kSourceMjpeg = 1, kSourceI420 = 2 };

// A source picture as the capture stamps and scales it: YUYV 4:2:2
// (kSourceYuyv; an MJPEG camera's pictures are decoded into this) or planar
// 4:2:0 (kSourceI420: Y, then U, then V).
struct SourcePicture {
  uint8_t* data;
  int width;
  int height;
  SourceFormat format;
};

// The format to ask the camera for, from its capabilities and its current
// format: 640 x 480 when offered, and the first offered of YUY2, MJPG,
// YUYV, I420; what is not offered stays as it is. Capability records of a
// size other than kStreamConfigCapsSize are not read, so nothing changes.
platform::VideoFormat choose_capture_format(const std::vector<platform::VideoFormat>& caps,
                                            int record_size, platform::VideoFormat current);

// YUY2 and YUYV -> YUYV, MJPG -> MJPEG, I420 -> I420; any other subtype is
// read as YUYV.
SourceFormat source_format_of(uint32_t subtype);

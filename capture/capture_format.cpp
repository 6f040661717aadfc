/*
 * Picks the format a PC camera is opened with from its offered capabilities, and maps the chosen
 * media subtype to the layout the capture reads.
 */
#include "capture/capture_format.h"

#include <algorithm>

using platform::VideoFormat;

namespace {

constexpr int kPreferredWidth = 640;
constexpr int kPreferredHeight = 480;

}  // namespace

VideoFormat choose_capture_format(const std::vector<VideoFormat>& caps, int record_size,
                                  VideoFormat current) {
  bool preferred_size = false;
  std::vector<uint32_t> subtypes;
  // When the record size does not match, subtypes stays empty and preferred_size false, so current
  // comes back unchanged.
  if (record_size == platform::kStreamConfigCapsSize) {
    for (const VideoFormat& c : caps) {
      preferred_size |= c.width == kPreferredWidth && c.height == kPreferredHeight;
      subtypes.push_back(c.subtype);
    }
  }
  if (preferred_size) {
    current.width = kPreferredWidth;
    current.height = kPreferredHeight;
  }
  // The order of this list is the preference, not the order of caps: a camera that offers I420 and
  // YUY2 gets YUY2.
  for (uint32_t wanted : {platform::MEDIASUBTYPE_YUY2, platform::MEDIASUBTYPE_MJPG,
                          platform::MEDIASUBTYPE_YUYV, platform::MEDIASUBTYPE_I420}) {
    if (std::find(subtypes.begin(), subtypes.end(), wanted) != subtypes.end()) {
      current.subtype = wanted;
      break;
    }
  }
  return current;
}

SourceFormat source_format_of(uint32_t subtype) {
  if (subtype == platform::MEDIASUBTYPE_MJPG) return kSourceMjpeg;
  if (subtype == platform::MEDIASUBTYPE_I420) return kSourceI420;
  return kSourceYuyv;
}

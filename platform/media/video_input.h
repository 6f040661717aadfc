// PC cameras, in the shape the capture knows from DirectShow: the video
// input device category of the system device enumerator (friendly names,
// 1-based positions), and a capture graph that ends in a sample grabber
// which buffers the newest sample for polling.
//
// Devices: V4L2 capture nodes (/dev/video* in numeric order, the friendly
// name is the driver's card name), then the virtual cameras of
// TARNWICK_VIRTUAL_CAMERAS (see virtual_devices.h). A virtual camera offers
// one format, chosen by the pixel format its graph ends in: yuyv422 -> YUY2,
// yuvj422p or yuvj420p -> MJPG (each picture passed through FFmpeg's MJPEG
// encoder, as a UVC camera sends it), yuv420p -> I420, rgb24 -> RGB24; any
// other is converted to YUY2.
//
// A device serves one graph at a time, as a V4L2 camera streams to one
// reader: building a second graph on a device in use fails.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

constexpr uint32_t make_fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Media subtypes by their FOURCC (RGB24, which has none in DirectShow,
// by V4L2's).
constexpr uint32_t MEDIASUBTYPE_YUY2 = make_fourcc('Y', 'U', 'Y', '2');
constexpr uint32_t MEDIASUBTYPE_YUYV = make_fourcc('Y', 'U', 'Y', 'V');
constexpr uint32_t MEDIASUBTYPE_MJPG = make_fourcc('M', 'J', 'P', 'G');
constexpr uint32_t MEDIASUBTYPE_I420 = make_fourcc('I', '4', '2', '0');
constexpr uint32_t MEDIASUBTYPE_RGB24 = make_fourcc('R', 'G', 'B', '3');

// What the capture reads of a video media type (AM_MEDIA_TYPE with its
// VIDEOINFOHEADER).
struct VideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bit_count = 0;
  uint32_t subtype = 0;
};

inline bool operator==(const VideoFormat& a, const VideoFormat& b) {
  return a.width == b.width && a.height == b.height && a.subtype == b.subtype;
}

// The size of one capability record (VIDEO_STREAM_CONFIG_CAPS).
constexpr int kStreamConfigCapsSize = 128;

// One device of the video input category.
struct VideoInputDevice {
  bool name_readable = false;
  std::string friendly_name;  // ANSI (GBK); empty when it cannot be read
  bool is_virtual = false;
  // What stays the same for the physical device whatever else is plugged
  // in: a USB camera's vendor, product and serial number (see
  // usb_identity.h) wherever it is plugged in; else the V4L2 driver's bus
  // and card, which name the port; a virtual camera's name. Empty when the
  // device cannot be asked.
  std::string identity;
  // The bus and card of a camera known by its serial number: what the
  // device numbers of earlier versions were kept under. Empty otherwise.
  std::string port_identity;
  std::string location;       // the V4L2 node, or the virtual camera's name
  std::string graph;          // the virtual camera's lavfi graph
};

// Every device in enumeration order, unreadable names included.
std::vector<VideoInputDevice> enumerate_video_input_devices();

class SampleSource;

// Device filter -> sample grabber (buffering the newest sample) -> null
// renderer, with the device's stream configuration and the graph's media
// control. Call order: Build, optionally GetStreamCaps/GetFormat/SetFormat,
// RenderStream, GetConnectedMediaType, Run, polling, Stop (or destroy).
class VideoCaptureGraph {
 public:
  // Binds the device. Null when it is gone, cannot be opened or is in use.
  static std::unique_ptr<VideoCaptureGraph> Build(const VideoInputDevice& device);
  ~VideoCaptureGraph();
  VideoCaptureGraph(const VideoCaptureGraph&) = delete;
  VideoCaptureGraph& operator=(const VideoCaptureGraph&) = delete;

  // IAMStreamConfig.
  bool GetNumberOfCapabilities(int* count, int* record_size);
  bool GetStreamCaps(int index, VideoFormat* format);
  bool GetFormat(VideoFormat* format);
  bool SetFormat(const VideoFormat& format);

  // Connects the device's capture stream through the grabber: the device
  // is opened with the format set last. False when it cannot be.
  bool RenderStream();
  bool GetConnectedMediaType(VideoFormat* format);
  // Starts the delivery of samples into the grabber.
  bool Run();
  void Stop();

  // ISampleGrabber::GetCurrentBuffer: with a null buffer, the size of the
  // newest sample; else copies it when *size is large enough and sets *size
  // to its length. False before the first sample or for a small buffer.
  bool GetCurrentBuffer(long* size, uint8_t* buffer);
  // The newest sample's number: 0 before the first sample, then one more
  // with every sample the device delivers. The same number means the same
  // sample's bytes.
  uint64_t CurrentSampleNumber();

  // True once the device stopped delivering for good (unplugged, failed,
  // ended). The newest sample is still served.
  bool DeviceLost() const { return lost_.load(); }

 private:
  VideoCaptureGraph() = default;
  void deliver();

  std::string claim_;
  std::unique_ptr<SampleSource> source_;
  std::vector<VideoFormat> caps_;
  VideoFormat format_;
  VideoFormat connected_;
  bool rendered_ = false;
  std::thread reader_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> stopping_{false};
  std::mutex sample_lock_;
  std::vector<uint8_t> sample_;
  bool has_sample_ = false;
  uint64_t sample_number_ = 0;
};

}  // namespace platform

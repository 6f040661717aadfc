/*
 * Lists cameras and runs DirectShow-style capture graphs over them. Enumeration gathers V4L2
 * capture nodes, then the virtual cameras present now. Build claims the device in a process-wide
 * set and picks a SampleSource: V4l2Source streams the node through AvInput, VirtualSource reads a
 * paced lavfi graph and encodes or converts its pictures. Run starts a reader thread that moves
 * samples into a buffer under sample_lock_, which GetCurrentBuffer and CurrentSampleNumber poll;
 * Stop interrupts the source and joins that thread.
 */
#include "platform/media/video_input.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/base/files.h"
#include "platform/base/text_codec.h"
#include "platform/media/av_input.h"
#include "platform/media/usb_identity.h"
#include "platform/media/virtual_devices.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform {

// Where one graph's samples come from.
class SampleSource {
 public:
  // kSample: out holds a new sample; kNothingNew: nothing to publish, keep reading; kLost: the
  // source is done and delivery ends.
  enum class Next { kSample, kNothingNew, kLost };
  virtual ~SampleSource() = default;
  virtual std::vector<VideoFormat> capabilities() = 0;
  virtual VideoFormat current_format() = 0;
  virtual bool connect(const VideoFormat& wanted, VideoFormat* connected) = 0;
  virtual Next next_sample(std::vector<uint8_t>& out) = 0;
  virtual void interrupt() = 0;
};

namespace {

// Bits per pixel: 12 for planar I420, 24 for MJPG and RGB24, 16 for the packed 4:2:2 subtypes and
// any unknown one.
uint16_t bit_count_of(uint32_t subtype) {
  if (subtype == MEDIASUBTYPE_I420) return 12;
  if (subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_RGB24) return 24;
  return 16;
}

VideoFormat video_format(int width, int height, uint32_t subtype) {
  return VideoFormat{width, height, bit_count_of(subtype), subtype};
}

// The subtype a connected stream of libavdevice delivers.
uint32_t subtype_of_stream(const AVCodecParameters* par) {
  // MJPEG is told by its codec, since its pixel format names decoded planes rather than what the
  // packets hold; unknown raw formats fall back to the stream's codec tag.
  if (par->codec_id == AV_CODEC_ID_MJPEG) return MEDIASUBTYPE_MJPG;
  switch (par->format) {
    case AV_PIX_FMT_YUYV422: return MEDIASUBTYPE_YUY2;
    case AV_PIX_FMT_YUV420P: return MEDIASUBTYPE_I420;
    case AV_PIX_FMT_RGB24: return MEDIASUBTYPE_RGB24;
    default: return par->codec_tag;
  }
}

// ---- V4L2 ------------------------------------------------------------

int xioctl(int fd, unsigned long request, void* arg) {
  int rc;
  // Retries calls cut short by a signal, so EINTR never ends an enumeration loop early.
  do rc = ioctl(fd, request, arg);
  while (rc < 0 && errno == EINTR);
  return rc;
}

uint32_t subtype_of_v4l2(uint32_t pixelformat) {
  switch (pixelformat) {
    case V4L2_PIX_FMT_YUYV: return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_MJPEG: return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_YUV420: return MEDIASUBTYPE_I420;
    case V4L2_PIX_FMT_RGB24: return MEDIASUBTYPE_RGB24;
    default: return pixelformat;
  }
}

// libavdevice's name of the input format for a subtype; empty for the
// device's own choice.
const char* v4l2_input_format(uint32_t subtype) {
  // YUYV and YUY2 share one byte layout, so both ask for yuyv422.
  if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV) return "yuyv422";
  if (subtype == MEDIASUBTYPE_MJPG) return "mjpeg";
  if (subtype == MEDIASUBTYPE_I420) return "yuv420p";
  if (subtype == MEDIASUBTYPE_RGB24) return "rgb24";
  return "";
}

class V4l2Source : public SampleSource {
 public:
  explicit V4l2Source(std::string node) : node_(std::move(node)) {}

  std::vector<VideoFormat> capabilities() override {
    std::vector<VideoFormat> caps;
    int fd = ::open(node_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return caps;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Each pixel format's sizes are listed until the driver refuses the next index.
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
      v4l2_frmsizeenum size{};
      size.pixel_format = desc.pixelformat;
      for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          caps.push_back(video_format(size.discrete.width, size.discrete.height,
                                      subtype_of_v4l2(desc.pixelformat)));
        } else {
          // A stepwise or continuous range becomes one entry, its largest size.
          caps.push_back(video_format(size.stepwise.max_width, size.stepwise.max_height,
                                      subtype_of_v4l2(desc.pixelformat)));
          break;
        }
      }
    }
    ::close(fd);
    return caps;
  }

  VideoFormat current_format() override {
    VideoFormat format;
    int fd = ::open(node_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return format;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_G_FMT, &f) == 0)
      format = video_format(f.fmt.pix.width, f.fmt.pix.height, subtype_of_v4l2(f.fmt.pix.pixelformat));
    ::close(fd);
    return format;
  }

  bool connect(const VideoFormat& wanted, VideoFormat* connected) override {
    AvOptions options;
    // Options are given only when known: an unknown subtype or a zero size leaves that choice to
    // the driver.
    if (*v4l2_input_format(wanted.subtype)) options.push_back({"input_format", v4l2_input_format(wanted.subtype)});
    if (wanted.width > 0 && wanted.height > 0)
      options.push_back({"video_size", std::to_string(wanted.width) + "x" + std::to_string(wanted.height)});
    // Not paced: AvInput opens it non-blocking, so a stop never waits on a silent camera.
    input_ = AvInput::open("video4linux2", node_, options, AVMEDIA_TYPE_VIDEO, false);
    if (!input_) return false;
    // The connected format is read back from the opened stream and may differ from the one asked
    // for.
    const AVCodecParameters* par = input_->stream()->codecpar;
    *connected = video_format(par->width, par->height, subtype_of_stream(par));
    return true;
  }

  Next next_sample(std::vector<uint8_t>& out) override {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return Next::kNothingNew;
    // Any other failure, the AVERROR_EXIT of an interrupted read included, ends delivery.
    Next next = Next::kLost;
    int rc = input_->read(packet);
    if (rc == 0) {
      out.assign(packet->data, packet->data + packet->size);
      next = Next::kSample;
    } else if (rc == AVERROR_INVALIDDATA) {
      next = Next::kNothingNew;  // a short frame now and then; the camera goes on
    }
    av_packet_free(&packet);
    return next;
  }

  void interrupt() override {
    if (input_) input_->interrupt();
  }

 private:
  std::string node_;
  std::unique_ptr<AvInput> input_;
};

// The V4L2 capture nodes in numeric order.
std::vector<VideoInputDevice> v4l2_devices() {
  std::vector<std::pair<int, std::string>> nodes;
  for (const DirEntry& entry : list_directory("/dev")) {
    if (entry.name.rfind("video", 0) != 0) continue;
    const std::string number = entry.name.substr(5);
    // Only "video" followed by digits counts; sorting by number puts video10 after video2, where
    // text order would put it first.
    if (number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit)) continue;
    nodes.push_back({std::stoi(number), "/dev/" + entry.name});
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<VideoInputDevice> devices;
  for (const auto& [number, node] : nodes) {
    int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    v4l2_capability cap{};
    bool readable = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    // With per-node capabilities reported, they describe this node alone; the plain field covers
    // the whole device.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // A node whose query fails is still listed, with name_readable false and no name or identity.
    if (readable && !(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;  // metadata or output nodes
    VideoInputDevice device;
    device.name_readable = readable;
    if (readable) {
      const char* card = reinterpret_cast<const char*>(cap.card);
      const char* bus = reinterpret_cast<const char*>(cap.bus_info);
      const std::string card_text(card, strnlen(card, sizeof(cap.card)));
      device.friendly_name = utf8_to_gbk(card_text);
      const std::string port =
          "v4l2 " + std::string(bus, strnlen(bus, sizeof(cap.bus_info))) + " " + card_text;
      // The USB serial identity wins and the bus-and-card text goes to port_identity; without a
      // serial identity that text is the identity.
      device.identity = usb_serial_identity(node.substr(node.rfind('/') + 1));
      if (device.identity.empty()) device.identity = port;
      else device.port_identity = port;
    }
    device.location = node;
    devices.push_back(device);
  }
  return devices;
}

// ---- virtual cameras --------------------------------------------------

class VirtualSource : public SampleSource {
 public:
  ~VirtualSource() override {
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    av_packet_free(&encoded_);
    sws_freeContext(converter_);
  }

  bool open(const VideoInputDevice& device) {
    name_ = device.location;
    // Paced, so the graph yields pictures at their time stamps rather than as fast as they are
    // read.
    input_ = AvInput::open("lavfi", device.graph, {}, AVMEDIA_TYPE_VIDEO, true);
    if (!input_) return false;
    const AVCodecParameters* par = input_->stream()->codecpar;
    // Only raw pictures of positive size can be wrapped, encoded or converted below.
    if (par->codec_id != AV_CODEC_ID_RAWVIDEO || par->width <= 0 || par->height <= 0) return false;
    pixel_format_ = AVPixelFormat(par->format);
    width_ = par->width;
    height_ = par->height;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    encoded_ = av_packet_alloc();
    return frame_ && packet_ && encoded_;
  }

  std::vector<VideoFormat> capabilities() override { return {native_format()}; }
  VideoFormat current_format() override { return native_format(); }

  // The wanted format is ignored: a virtual camera offers only its native one.
  bool connect(const VideoFormat&, VideoFormat* connected) override {
    *connected = native_format();
    if (connected->subtype == MEDIASUBTYPE_MJPG) return open_encoder();
    if (needs_conversion()) {
      converter_ = sws_getContext(width_, height_, pixel_format_, width_, height_, AV_PIX_FMT_YUYV422,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
      return converter_ != nullptr;
    }
    return true;
  }

  Next next_sample(std::vector<uint8_t>& out) override {
    if (!virtual_camera_present(name_)) return Next::kLost;
    if (input_->read(packet_) < 0) return Next::kLost;
    // A frozen camera still consumes packets, keeping the pacing going, but publishes none, so the
    // grabber keeps its last sample.
    Next next = Next::kNothingNew;
    // Checked again since a paced read can wait long enough for the camera to go away.
    if (!virtual_camera_present(name_))
      next = Next::kLost;
    else if (!virtual_camera_frozen(name_) && make_sample(out))
      next = Next::kSample;
    // frame_ may point into packet_'s data, so the packet is released only after make_sample.
    av_packet_unref(packet_);
    return next;
  }

  void interrupt() override { input_->interrupt(); }

 private:
  bool needs_conversion() const {
    // Every format but the three raw ones a subtype names and the two yuvj ones is converted to
    // YUYV.
    return pixel_format_ != AV_PIX_FMT_YUYV422 && pixel_format_ != AV_PIX_FMT_YUV420P &&
           pixel_format_ != AV_PIX_FMT_RGB24 && !is_jpeg_format();
  }
  bool is_jpeg_format() const {
    return pixel_format_ == AV_PIX_FMT_YUVJ422P || pixel_format_ == AV_PIX_FMT_YUVJ420P;
  }

  VideoFormat native_format() const {
    uint32_t subtype = MEDIASUBTYPE_YUY2;
    if (is_jpeg_format()) subtype = MEDIASUBTYPE_MJPG;
    if (pixel_format_ == AV_PIX_FMT_YUV420P) subtype = MEDIASUBTYPE_I420;
    if (pixel_format_ == AV_PIX_FMT_RGB24) subtype = MEDIASUBTYPE_RGB24;
    return video_format(width_, height_, subtype);
  }

  bool open_encoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    encoder_ = avcodec_alloc_context3(codec);
    if (!encoder_) return false;
    encoder_->width = width_;
    encoder_->height = height_;
    encoder_->pix_fmt = pixel_format_;
    encoder_->time_base = AVRational{1, 25};
    // A fine fixed quantiser: the pictures come out close to the graph's.
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    // global_quality is a lambda: FF_QP2LAMBDA times 2 is quantiser scale 2.
    encoder_->global_quality = FF_QP2LAMBDA * 2;
    return avcodec_open2(encoder_, codec, nullptr) == 0;
  }

  // Points frame_ at the packed picture in packet_.
  bool wrap_packet() {
    int needed = av_image_get_buffer_size(pixel_format_, width_, height_, 1);
    // Alignment 1 means packed rows without padding, so the packet must hold a whole picture:
    // 640x480 yuv420p needs 460800 bytes.
    if (needed <= 0 || packet_->size < needed) return false;
    frame_->format = pixel_format_;
    frame_->width = width_;
    frame_->height = height_;
    return av_image_fill_arrays(frame_->data, frame_->linesize, packet_->data, pixel_format_,
                                width_, height_, 1) >= 0;
  }

  bool make_sample(std::vector<uint8_t>& out) {
    if (encoder_) return encode_jpeg(out);
    if (converter_) return convert_to_yuyv(out);
    // Natively described pictures go out as the graph's raw bytes.
    out.assign(packet_->data, packet_->data + packet_->size);
    return true;
  }

  bool encode_jpeg(std::vector<uint8_t>& out) {
    if (!wrap_packet()) return false;
    // With the fixed-quantiser flag, the quantiser is taken from each frame's quality.
    frame_->quality = encoder_->global_quality;
    frame_->pts = pts_++;
    bool ok = avcodec_send_frame(encoder_, frame_) == 0 &&
              avcodec_receive_packet(encoder_, encoded_) == 0;
    if (ok) out.assign(encoded_->data, encoded_->data + encoded_->size);
    av_packet_unref(encoded_);
    return ok;
  }

  bool convert_to_yuyv(std::vector<uint8_t>& out) {
    if (!wrap_packet()) return false;
    // Packed YUYV takes two bytes a pixel in one plane: 640x480 needs 614400 bytes at a stride of
    // 1280.
    out.resize(size_t(width_) * height_ * 2);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width_ * 2, 0, 0, 0};
    // sws_scale returns the rows written; anything short of the full height yields no sample.
    return sws_scale(converter_, frame_->data, frame_->linesize, 0, height_, planes, strides) ==
           height_;
  }

  std::string name_;
  std::unique_ptr<AvInput> input_;
  AVPixelFormat pixel_format_ = AV_PIX_FMT_NONE;
  int width_ = 0;
  int height_ = 0;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* encoded_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  SwsContext* converter_ = nullptr;
  int64_t pts_ = 0;
};

std::vector<VideoInputDevice> virtual_devices() {
  std::vector<VideoInputDevice> devices;
  for (const VirtualCamera& camera : virtual_cameras()) {
    if (!virtual_camera_present(camera.name)) continue;
    VideoInputDevice device;
    device.name_readable = virtual_camera_name_readable(camera.name);
    if (device.name_readable) {
      device.friendly_name = utf8_to_gbk(camera.name);
      device.identity = "virtual " + camera.name;
    }
    device.is_virtual = true;
    device.location = camera.name;
    device.graph = camera.graph;
    devices.push_back(device);
  }
  return devices;
}

// ---- one graph per device ------------------------------------------------

std::mutex claims_lock;
// Keys of the devices that have a graph now, across all threads; insert fails for a key already
// held.
std::set<std::string> claims;

bool claim_device(const std::string& key) {
  std::lock_guard<std::mutex> guard(claims_lock);
  return claims.insert(key).second;
}

void release_device(const std::string& key) {
  std::lock_guard<std::mutex> guard(claims_lock);
  claims.erase(key);
}

}  // namespace

std::vector<VideoInputDevice> enumerate_video_input_devices() {
  std::vector<VideoInputDevice> devices = v4l2_devices();
  std::vector<VideoInputDevice> virtuals = virtual_devices();
  devices.insert(devices.end(), virtuals.begin(), virtuals.end());
  return devices;
}

std::unique_ptr<VideoCaptureGraph> VideoCaptureGraph::Build(const VideoInputDevice& device) {
  // The prefix keeps a V4L2 node and a virtual camera of the same text apart.
  std::string key = (device.is_virtual ? "virtual:" : "v4l2:") + device.location;
  if (!claim_device(key)) return nullptr;
  std::unique_ptr<VideoCaptureGraph> graph(new VideoCaptureGraph());
  // Set before the source opens, so a failed build's destructor releases the claim again.
  graph->claim_ = key;
  if (device.is_virtual) {
    auto source = std::make_unique<VirtualSource>();
    if (!virtual_camera_present(device.location) || !source->open(device)) return nullptr;
    graph->source_ = std::move(source);
  } else {
    graph->source_ = std::make_unique<V4l2Source>(device.location);
  }
  // Read once here; later changes on the device are not seen.
  graph->caps_ = graph->source_->capabilities();
  graph->format_ = graph->source_->current_format();
  return graph;
}

VideoCaptureGraph::~VideoCaptureGraph() {
  // The reader is joined before its source is destroyed, and the claim goes last, so no new graph
  // opens the device while this one still holds it.
  Stop();
  source_.reset();
  if (!claim_.empty()) release_device(claim_);
}

bool VideoCaptureGraph::GetNumberOfCapabilities(int* count, int* record_size) {
  *count = int(caps_.size());
  *record_size = kStreamConfigCapsSize;
  return true;
}

bool VideoCaptureGraph::GetStreamCaps(int index, VideoFormat* format) {
  if (index < 0 || index >= int(caps_.size())) return false;
  *format = caps_[index];
  return true;
}

bool VideoCaptureGraph::GetFormat(VideoFormat* format) {
  *format = format_;
  return true;
}

bool VideoCaptureGraph::SetFormat(const VideoFormat& format) {
  if (rendered_) return false;
  // Kept even when no capability matches; false tells the caller, and RenderStream would still
  // open with it. bit_count follows the subtype.
  format_ = format;
  format_.bit_count = bit_count_of(format.subtype);
  return std::find(caps_.begin(), caps_.end(), format_) != caps_.end();
}

bool VideoCaptureGraph::RenderStream() {
  if (rendered_) return false;
  // A failed connect leaves rendered_ false, so RenderStream can be tried again.
  rendered_ = source_->connect(format_, &connected_);
  return rendered_;
}

bool VideoCaptureGraph::GetConnectedMediaType(VideoFormat* format) {
  if (!rendered_) return false;
  *format = connected_;
  return true;
}

bool VideoCaptureGraph::Run() {
  // Stop joins the thread, so Run may start delivery again after it.
  if (!rendered_ || reader_.joinable()) return false;
  stopping_ = false;
  reader_ = std::thread([this] { deliver(); });
  return true;
}

void VideoCaptureGraph::Stop() {
  // The flag comes first, so the reader woken by the interrupt sees it and does not report a lost
  // device.
  stopping_ = true;
  if (source_) source_->interrupt();
  if (reader_.joinable()) reader_.join();
}

void VideoCaptureGraph::deliver() {
  std::vector<uint8_t> incoming;
  while (!stopping_) {
    SampleSource::Next next = source_->next_sample(incoming);
    if (next == SampleSource::Next::kLost) {
      // An interrupted read reports kLost too; only a loss not caused by Stop sets lost_.
      if (!stopping_) lost_ = true;
      return;
    }
    if (next != SampleSource::Next::kSample) continue;
    std::lock_guard<std::mutex> guard(sample_lock_);
    // Swapping hands the old buffer back for the next read instead of copying.
    sample_.swap(incoming);
    has_sample_ = true;
    ++sample_number_;
  }
}

bool VideoCaptureGraph::GetCurrentBuffer(long* size, uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(sample_lock_);
  if (!has_sample_) return false;
  long length = long(sample_.size());
  // A null buffer asks for the size; on a copy, *size goes from the buffer's capacity to the
  // sample's length.
  if (!buffer) {
    *size = length;
    return true;
  }
  if (*size < length) return false;
  std::memcpy(buffer, sample_.data(), sample_.size());
  *size = length;
  return true;
}

uint64_t VideoCaptureGraph::CurrentSampleNumber() {
  std::lock_guard<std::mutex> guard(sample_lock_);
  return sample_number_;
}

}  // namespace platform

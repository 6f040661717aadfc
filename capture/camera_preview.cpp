/*
 * Shows a live picture in a window in one of two ways: as a stand-alone preview with its own
 * capture and the single process-wide CameraPreview set, or by placing a display in a running
 * channel's fan-out. The stand-alone path needs start_camera_preview before stop_camera_preview.
 * Stop joins the capture before it clears the fan-out and destroys the display. The channel path
 * fills the channel's preview entry only when it is empty, and remove_channel_preview takes that
 * entry out again.
 */
#include "capture/camera_preview.h"

#include "capture/camera_capture.h"
#include "capture/preview_display.h"
#include "capture/stream_encoder.h"

CameraPreview camera_preview{};
PcCameraFields preview_camera_record{};

namespace {

// Camera type codes as the caller passes them in camera_type.
constexpr int kPcCamera = 1;
constexpr int kOnvifCamera = 2;
constexpr int kRtspCamera = 3;
// Main 640 x 480, sub 320 x 240, not flipped.
constexpr StreamSizes kPreviewSizes{2, 0, 0};

void clear_fanout(RawFanout& fanout) {
  fanout.main_encoder = nullptr;
  fanout.sub_encoder = nullptr;
  fanout.motion_detector = nullptr;
  // A null entry makes any frame that reaches the fan-out skip the preview.
  fanout.preview.store(nullptr, std::memory_order_release);
}

// The main picture size the channel's capture hands on: the stream page
// and the remote settings change the stored size together with the
// capture's.
PictureSize channel_main_picture(int channel) {
  return resolution_size(camera_table[channel].main_stream.resolution);
}

bool valid_channel(int channel) { return channel >= 0 && channel < kMaxChannels; }

}  // namespace

int start_camera_preview(HWND window, int window_width, int window_height, int camera_type,
                         const PcCameraFields* camera) {
  PreviewDisplay* display = preview_display_create(window, window_width, window_height);
  if (!display) return -1;
  camera_preview.display = display;
  clear_fanout(camera_preview.raw_fanout);
  // The release store means a thread that loads the entry with acquire sees the display fully
  // made.
  camera_preview.raw_fanout.preview.store(display, std::memory_order_release);

  // The display is stored before the type is checked, so for ONVIF and RTSP types it stays in the
  // fan-out until stop_camera_preview even though -1 is returned.
  if (camera_type == kOnvifCamera || camera_type == kRtspCamera) return -1;
  if (camera_type != kPcCamera) return 0;
  if (!camera) return -1;
  camera_preview.capture =
      capture_start(camera, &kPreviewSizes, &camera_preview.raw_fanout, dispatch_raw_frame);
  return camera_preview.capture ? 0 : -1;
}

int stop_camera_preview() {
  // The capture first: once it is joined no show can reach the display.
  release_ops_object(camera_preview.capture, &CameraCapture::stop);
  // After the capture is joined, nothing loads the entries, so clearing them here races with no
  // frame.
  clear_fanout(camera_preview.raw_fanout);
  // The display goes last, once no fan-out entry points at it.
  release_ops_object(camera_preview.display, &PreviewDisplay::destroy);
  return 0;
}

PreviewDisplay* show_channel_preview(int channel, HWND window, int window_width, int window_height) {
  if (!valid_channel(channel)) return nullptr;
  RawFanout& fanout = channel_runtime_table[channel].raw_fanout;
  // An entry that is already filled belongs to another preview of this channel; it is left alone
  // and nothing is made.
  if (fanout.preview.load()) return nullptr;
  const PictureSize main = channel_main_picture(channel);
  // The overlay takes the channel's stored main size, so the display matches the pictures the
  // capture hands on rather than the window.
  PreviewDisplay* display =
      preview_display_create_sized(window, main.width, main.height, window_width, window_height);
  if (display) fanout.preview.store(display);
  return display;
}

void remove_channel_preview(int channel) {
  if (!valid_channel(channel)) return;
  PreviewDisplay* display = take_preview(&channel_runtime_table[channel].raw_fanout);
  release_ops_object(display, &PreviewDisplay::destroy);
}

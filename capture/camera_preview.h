// The live picture of a camera that no channel runs, for the preview
// dialog: a capture of its own whose main pictures go to a display in the
// dialog's video area. Start and stop run on the UI thread, one preview at
// a time.
#pragma once
#include "capture/channel_runtime.h"
#include "capture/ops_object.h"
#include "platform/gui/winuser.h"

// The preview's objects, one set per process: its raw fan-out (only the
// display's entry is ever filled, so the sub pictures and the sound meet
// empty entries and are dropped), the capture and the display.
struct CameraPreview {
  RawFanout raw_fanout;
  CameraCapture* capture;
  PreviewDisplay* display;
};
extern CameraPreview camera_preview;

// The PC camera the preview dialog is asked to show (name and device
// number; flip 0), filled by the search dialog before it opens the preview.
extern PcCameraFields preview_camera_record;

// Shows the camera in `window` (window_width x window_height) through a
// display with a 640 x 480 overlay. Camera type 1 (a PC camera, `camera`
// its fields) starts a capture at 640 x 480: 0, or -1 when the display or
// the capture cannot be started (the camera missing or held by a running
// channel). Types 2 and 3 have no picture here: -1. Type 0: 0. The display
// stays until stop_camera_preview, whatever the result.
int start_camera_preview(HWND window, int window_width, int window_height, int camera_type,
                         const PcCameraFields* camera);
// Stops the capture, then destroys the display; 0.
int stop_camera_preview();

// The live picture of a running channel, for the camera parameter page: a
// display in `window` (window_width x window_height) whose overlay has the
// size of the main pictures the channel's capture produces, put into the
// channel's preview entry. Null (nothing changed) for a channel outside
// 0..15, one that already shows a preview, or a display that cannot be made.
PreviewDisplay* show_channel_preview(int channel, HWND window, int window_width, int window_height);
// Takes the channel's preview out of its fan-out once no frame is being
// shown into it, then destroys it. Nothing when the entry is empty.
void remove_channel_preview(int channel);

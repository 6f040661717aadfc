// What the program says on its terminal about its cameras: the device
// identifier, and for each camera whether it records and where, why not,
// or that it is not set up, so that a headless run is never silent about
// doing nothing.
#pragma once

// "device identifier: P..." once.
void report_device_identifier(const char* uid);

// How a channel's start went.
enum class ChannelStart {
  kRecording,        // started (an IP camera is listed only)
  kCameraMissing,    // its PC camera is not plugged in
  kCameraNotOpened,  // its PC camera is there but could not be opened
};
// "channel N: <name> recording to <folder>" (or what its recording
// schedule has it do now: "recording off (...)", "not recording: by
// schedule, next from 18:45 Monday"), for an IP camera "channel N: <name>
// is an IP camera: listed, not recorded", or the line saying why it does
// not run.
void report_channel_start(int channel, ChannelStart how);
// One line for each PC camera plugged in that no channel records:
// "PC camera \"<name>\" is not set up: add it with 添加".
void report_cameras_not_set_up();
// "no camera found: ..." when no channel is configured at all.
void report_no_camera();

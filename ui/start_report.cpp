#include "ui/start_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/camera_capture.h"
#include "capture/camera_numbers.h"
#include "capture/channel_runtime.h"
#include "platform/base/clock.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"
#include "store/recorder.h"
#include "ui/add_camera.h"

namespace {

constexpr int kEnumCapacity = 20;

std::string utf8_name(const char* name, size_t size) {
  return platform::gbk_to_utf8(std::string(name, strnlen(name, size)));
}

std::string camera_name(int channel) {
  const CameraRecord& camera = camera_table[channel];
  return utf8_name(camera.name, sizeof camera.name);
}

// Where the recorder puts the channel's day folders (the root comes as the
// file system names it).
std::string channel_folder(int channel) {
  char root[1024] = {};
  sysconf_get_root(root);
  return std::string(root) + "/record/chl" + std::to_string(channel);
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

void report_device_identifier(const char* uid) { std::printf("device identifier: %s\n", uid); }

void report_channel_start(int channel, ChannelStart how) {
  const std::string head = "channel " + std::to_string(channel) + ": " + camera_name(channel);
  const CameraRecord& camera = camera_table[channel];
  switch (how) {
    case ChannelStart::kRecording:
      // Network cameras bring no pictures of their own into the program.
      if (camera.type == kCameraOnvif || camera.type == kCameraUrl)
        return say(head + " is an IP camera: listed, not recorded");
      // The schedule may keep a started camera from recording.
      return say(head + " " + recording_state_text(&camera.record_schedule, platform::local_now(),
                                                   channel_folder(channel)));
    case ChannelStart::kCameraMissing:
      // The numbers file was made again and no camera took this one's
      // number by its name: a renamed camera is found no more.
      if (!pc_camera_number_on_file(camera.source.pc.device_number))
        return say(head + ": its camera has no number any more (pccam.ids was made again); if it is plugged in "
                          "under another name, delete the channel with " + platform::gbk_to_utf8("删除") +
                   " and add the camera again with " + platform::gbk_to_utf8("添加"));
      return say(head + " is not plugged in (PC camera " + std::to_string(camera.source.pc.device_number) +
                 "); it starts recording when it is");
    case ChannelStart::kCameraNotOpened:
      return say(head + " could not be opened (in use by another program, or failing); tried again every 5 s");
  }
}

void report_cameras_not_set_up() {
  CameraEntry entries[kEnumCapacity] = {};
  const int count = Tarnwick_EnumPCCamera(kEnumCapacity, entries);
  for (int i = 0; i < count; ++i)
    if (!IsDeviceConfigured(entries[i].number))
      say("PC camera \"" + utf8_name(entries[i].name, sizeof entries[i].name) +
          "\" is not set up: add it with " + platform::gbk_to_utf8("添加"));
}

void report_no_camera() { std::printf("no camera found: plug one in or set TARNWICK_VIRTUAL_CAMERAS\n"); }

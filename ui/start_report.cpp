#include "ui/start_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/channel_runtime.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"

namespace {

std::string camera_name(int channel) {
  const CameraRecord& camera = camera_table[channel];
  return platform::gbk_to_utf8(std::string(camera.name, strnlen(camera.name, sizeof camera.name)));
}

// Where the recorder puts the channel's day folders (the root comes as the
// file system names it).
std::string channel_folder(int channel) {
  char root[1024] = {};
  sysconf_get_root(root);
  return std::string(root) + "/record/chl" + std::to_string(channel);
}

}  // namespace

void report_device_identifier(const char* uid) { std::printf("device identifier: %s\n", uid); }

void report_channel_start(int channel, bool started) {
  if (started)
    std::printf("channel %d: %s recording to %s\n", channel, camera_name(channel).c_str(),
                channel_folder(channel).c_str());
  else
    std::printf("channel %d: %s could not be opened; it does not record\n", channel, camera_name(channel).c_str());
}

void report_no_camera() { std::printf("no camera found: plug one in or set TARNWICK_VIRTUAL_CAMERAS\n"); }

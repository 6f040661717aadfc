#include "ui/load_cameras.h"

#include <cstring>

#include "capture/camera_capture.h"
#include "capture/channel_runtime.h"
#include "store/config_files.h"

namespace {

constexpr int kEnumCapacity = 20;

}  // namespace

int Tarnwick_FindPCCamera(const char* name) {
  CameraEntry entries[kEnumCapacity] = {};
  int n = Tarnwick_EnumPCCamera(kEnumCapacity, entries);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(entries[i].name, name) == 0) return 1;
  return 0;
}

int find_pc_camera_number(int device_number) {
  CameraEntry entries[kEnumCapacity] = {};
  int n = Tarnwick_EnumPCCamera(kEnumCapacity, entries);
  for (int i = 0; i < n; ++i)
    if (entries[i].number == device_number) return 1;
  return 0;
}

void clear_all_cameras() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    std::memset(&camera_table[ch], 0, sizeof camera_table[ch]);
    camera_record_delete(ch);
  }
}

// A configured camera that has gone is not removed here: its channel then
// fails to start and the user is asked whether to repair the configuration.
// Renaming a camera, ONVIF and URL cameras, or a changed number of plugged
// cameras never wipes what the user set up.
void LoadCameras() {
  for (int ch = 0; ch < kMaxChannels; ++ch) camera_record_load(ch, &camera_table[ch]);

  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (camera_table[ch].type == kCameraPc) return;

  CameraEntry entries[kEnumCapacity] = {};
  int n = Tarnwick_EnumPCCamera(kEnumCapacity, entries);
  if (n <= 0) return;
  int slot = camera_record_free_slot();
  if (slot < 0 || slot >= kMaxChannels) return;
  CameraRecord& rec = camera_table[slot];
  std::memset(&rec, 0, sizeof rec);
  rec.type = kCameraPc;
  std::memcpy(rec.name, entries[0].name, sizeof rec.name);
  rec.name[sizeof rec.name - 1] = 0;
  rec.source.pc.device_number = entries[0].number;
  rec.source.pc.pad[0] = 0;
  camera_record_defaults(&rec);
  camera_record_save(slot, &rec);
}

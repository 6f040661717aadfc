#include "ui/add_camera.h"

#include <cstring>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "platform/mfc/afxwin.h"
#include "ui/start_report.h"

namespace {

// A channel that could not start is forgotten whole: nothing of its
// pipeline stays built or registered, no stall is left for the watchdog,
// and no file would bring it back at the next start.
void roll_back(int channel) {
  stop_channel(channel);
  stall_flags[channel].store(0);
  std::memset(&camera_table[channel], 0, sizeof camera_table[channel]);
  camera_record_delete(channel);
}

}  // namespace

bool IsDeviceConfigured(int device_number) {
  for (const CameraRecord& rec : camera_table)
    if (rec.type == kCameraPc && rec.source.pc.device_number == device_number) return true;
  return false;
}

AddCameraResult add_camera(const CameraRecord& camera, int* channel) {
  // The table has no room past its sixteen channels.
  int slot = camera_record_free_slot();
  if (slot < 0 || slot >= kMaxChannels) return AddCameraResult::kNoFreeChannel;
  CameraRecord& rec = camera_table[slot];
  rec = CameraRecord{};
  rec.type = camera.type;
  std::memcpy(rec.name, camera.name, sizeof rec.name);
  rec.name[sizeof rec.name - 1] = 0;
  std::memcpy(&rec.source, &camera.source, sizeof rec.source);
  camera_record_defaults(&rec);
  if (camera_record_save(slot, &rec) != 0 || start_channel(slot) != 0) {
    roll_back(slot);
    return AddCameraResult::kStartFailed;
  }
  report_channel_start(slot, ChannelStart::kRecording);
  if (channel) *channel = slot;
  return AddCameraResult::kAdded;
}

AddCameraResult add_camera_and_tell(const CameraRecord& camera, HWND owner) {
  AddCameraResult result = add_camera(camera);
  const char* text = nullptr;
  if (result == AddCameraResult::kNoFreeChannel) text = "摄像头数量已达上限!";
  if (result == AddCameraResult::kStartFailed) text = "相机添加失败!!\n";
  if (text) ::MessageBoxA(owner, text, AfxGetAppName(), MB_OK);
  return result;
}

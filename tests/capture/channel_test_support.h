// What the channel tests share: callbacks that let the library accept a
// channel without answering anything, the clean-up that leaves every
// channel stopped and unconfigured for the next test, and a camera's
// device number as the camera list gives it.
#pragma once

#include <cstdint>
#include <cstring>

#include "capture/camera_capture.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "libpinewell/pinewell.h"

namespace channel_test_support {

inline int idle_user(void*) { return 0; }
inline int idle_user_stream(void*, int) { return 0; }
inline void idle_calendar(void*, int, int, int32_t*) {}
inline uintptr_t idle_open(void*, const int32_t*, int, int) { return 0; }
inline PinewellHandle idle_spans(PinewellHandle) { return nullptr; }
inline int idle_handle_int(PinewellHandle, int) { return 0; }
inline int idle_seek(PinewellHandle, uint32_t) { return 0; }
inline int idle_read(PinewellHandle, uint8_t*, int32_t*, uint32_t*) { return 0; }
inline int idle_handle(PinewellHandle) { return 0; }
inline void idle_control(void*, uint16_t, uint16_t) {}
inline void idle_items(void*, ConfigItem*, int) {}
inline PinewellHandle idle_list(void*, uint32_t, uint32_t) { return nullptr; }
inline int idle_snapshot_time(PinewellHandle, int, uint32_t*) { return 0; }
inline int idle_snapshot_read(PinewellHandle, int, uint8_t*, uint32_t*, int) { return 0; }

// The library refuses a channel with a missing callback; these answer nothing.
inline void fill_idle_callbacks(ChannelRecord* r) {
  r->on_start = r->on_stop = idle_user;
  r->request_key_frame = idle_user_stream;
  r->record_calendar = r->snapshot_calendar = idle_calendar;
  r->playback_open = idle_open;
  r->playback_spans = idle_spans;
  r->playback_set_audio = r->playback_set_stream = idle_handle_int;
  r->playback_seek = idle_seek;
  r->playback_read = idle_read;
  r->playback_close = r->snapshot_count = r->snapshot_list_close = idle_handle;
  r->device_control = idle_control;
  r->set_items = r->get_items = idle_items;
  r->snapshot_list_open = idle_list;
  r->snapshot_time = idle_snapshot_time;
  r->snapshot_read = idle_snapshot_read;
}

inline void stop_and_forget_every_channel() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    stop_channel(ch);
    camera_table[ch] = CameraRecord{};
    stall_flags[ch] = 0;
  }
}

// Lists the cameras once, so that they have their numbers before a test
// sets one up, as the search dialog lists them before a camera is added: a
// camera set up under a name of the test's own is then not taken for one
// whose numbers were lost.
inline void number_cameras() {
  CameraEntry entries[20] = {};
  Tarnwick_EnumPCCamera(20, entries);
}

// The device number of a (virtual) camera in the camera list; -1 when it
// is not listed.
inline int listed_number(const char* name) {
  CameraEntry entries[20] = {};
  int n = Tarnwick_EnumPCCamera(20, entries);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(entries[i].name, name) == 0) return entries[i].number;
  return -1;
}

}  // namespace channel_test_support

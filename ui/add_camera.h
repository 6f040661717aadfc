// Adding a camera as a new channel, shared by the search dialog and the
// manual add: the record goes into the lowest free channel, its file is
// written and the channel started; a start that fails leaves nothing behind.
#pragma once
#include "platform/gui/winuser.h"
#include "store/config_files.h"

// Some channel runs the PC camera with this 1-based device number.
bool IsDeviceConfigured(int device_number);

enum class AddCameraResult { kAdded, kNoFreeChannel, kStartFailed };

// `camera` gives the type, name and source; the rest takes the defaults.
// The channel it went into is put in `*channel` when added.
AddCameraResult add_camera(const CameraRecord& camera, int* channel = nullptr);
// The same, telling the user (owner `owner`) when it was not added.
AddCameraResult add_camera_and_tell(const CameraRecord& camera, HWND owner);

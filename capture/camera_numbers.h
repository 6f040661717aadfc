// The device numbers of the PC cameras. A camera keeps its number for as
// long as the configuration folder lasts: numbers are handed out once per
// device identity (the V4L2 bus and card, or a virtual camera's name), from
// 1 in the order the devices are first seen, and written to the file
// "pccam.ids" in the configuration folder. So unplugging one camera never
// gives its number, and with it its channel, to another one. The camera
// files keep their format: they hold the number as before.
//
// "pccam.ids" is text, one line per device ever seen: the number, a tab,
// the identity.
#pragma once
#include <vector>

#include "platform/media/video_input.h"

struct NumberedVideoDevice {
  platform::VideoInputDevice device;
  int number = 0;  // 0 for a device whose name cannot be read: it has none
};

// Every video input device present, in enumeration order, with its number;
// devices seen for the first time get theirs now.
std::vector<NumberedVideoDevice> numbered_video_devices();

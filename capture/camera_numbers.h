// The device numbers of the PC cameras. A camera keeps its number for as
// long as the configuration folder lasts: numbers are handed out once per
// device identity (a USB camera's vendor, product and serial number, else
// the V4L2 bus and card, or a virtual camera's name) and written to the
// file "pccam.ids" in the configuration folder. So unplugging one camera
// never gives its number, and with it its channel, to another one. The
// camera files keep their format: they hold the number as before.
//
// "pccam.ids" is text, one line per device ever seen: the number, a tab,
// the identity. Only numbers 1..9999 are read, each once (the first line
// wins); lines that break these rules are dropped when the file is written
// again.
//
// A device without a line (a lost or damaged file, a camera without a
// serial number moved to another port) first takes the number of a PC
// camera set up under its name whose number no device present holds, so
// that it comes back to its own channel; otherwise it gets a new number,
// above every number the file and the set-up cameras use. A camera renamed
// in its settings matches no device by name: when one device alone is left
// without a number and one set-up camera alone has a number nobody holds,
// the device takes it. A set-up camera whose number a device of another
// name holds is told (renamed, or the file came from another computer).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/media/video_input.h"

struct NumberedVideoDevice {
  platform::VideoInputDevice device;
  int number = 0;  // 0 for a device whose name cannot be read: it has none
};

constexpr int kHighestCameraNumber = 9999;

// A PC camera of the camera table: its name (GBK) and device number.
struct SetUpPcCamera {
  std::string name;
  int number = 0;
};

struct CameraNumbering {
  std::vector<int> numbers;  // one per device, 0 for none
  // The numbers file as it must be now; empty when it needs no writing.
  std::optional<std::string> new_file_text;
  // What to tell on the terminal: that the file was made again, which
  // camera took a number by its name.
  std::vector<std::string> notes;
};

// Numbers `devices` (in enumeration order) from the numbers file's text
// (nullopt when it is missing or cannot be read) and the cameras set up.
CameraNumbering number_video_devices(const std::vector<platform::VideoInputDevice>& devices,
                                     const std::optional<std::string>& file_text,
                                     const std::vector<SetUpPcCamera>& set_up);

// Every video input device present, in enumeration order, with its number;
// devices seen for the first time get theirs now, and the file is written.
std::vector<NumberedVideoDevice> numbered_video_devices();

// Whether "pccam.ids" has a line with this number; true too when the file
// cannot be read, so that nothing is said that is not known.
bool pc_camera_number_on_file(int number);

// What names a USB camera wherever it is plugged in: its vendor, product
// and serial number as the kernel lists them in sysfs. A V4L2 node's bus
// name is the USB port instead, so a camera moved to another port would
// look like a new one by that.
#pragma once
#include <string>

namespace platform {

// "usb <vendor>:<product> <serial>" of the USB device that the V4L2 node
// `node_name` ("video0") belongs to, read below `sysfs_root` ("/sys");
// empty when the node is not on USB or its device has no serial number
// (such a camera cannot be told from another of its model but by port).
std::string usb_serial_identity(const std::string& node_name, const std::string& sysfs_root = "/sys");

}  // namespace platform

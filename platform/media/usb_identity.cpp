#include "platform/media/usb_identity.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

// A node's device is a USB interface; the device with the ids is at most a
// few levels above it.
constexpr int kLevelsToTheDevice = 4;

// The first line of a sysfs attribute, without its line end; empty when
// it cannot be read.
std::string attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Serial numbers are the maker's text: spaces and control characters would
// break the numbers file's lines.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) out.push_back(std::isgraph(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

}  // namespace

std::string usb_serial_identity(const std::string& node_name, const std::string& sysfs_root) {
  namespace fs = std::filesystem;
  if (node_name.empty() || node_name.find('/') != std::string::npos) return std::string();
  std::error_code ec;
  fs::path device = fs::canonical(fs::path(sysfs_root) / "class" / "video4linux" / node_name / "device", ec);
  if (ec) return std::string();
  for (int level = 0; level <= kLevelsToTheDevice && device.has_relative_path(); ++level) {
    const std::string vendor = attribute(device / "idVendor");
    const std::string product = attribute(device / "idProduct");
    if (!vendor.empty() && !product.empty()) {
      const std::string serial = printable(attribute(device / "serial"));
      if (serial.empty()) return std::string();
      return "usb " + printable(vendor) + ":" + printable(product) + " " + serial;
    }
    device = device.parent_path();
  }
  return std::string();
}

}  // namespace platform

// The device numbers of the PC cameras: what identifies a USB camera (its
// serial number, read from a sysfs tree made by the test), and how the
// cameras present are numbered from "pccam.ids" and the cameras set up when
// a camera moved, or the file was lost or damaged. Whatever happened, no
// two cameras share a number and no camera takes another's channel.
#include "capture/camera_numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_runtime.h"
#include "platform/base/message_box.h"
#include "platform/media/usb_identity.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using platform::VideoInputDevice;

namespace {

// A USB camera at a port, with or without a serial number, as the
// platform describes it.
VideoInputDevice usb_camera(const std::string& name, const std::string& port, const std::string& serial = "") {
  VideoInputDevice device;
  device.name_readable = true;
  device.friendly_name = name;
  device.location = "/dev/video";
  const std::string port_identity = "v4l2 usb-0000:00:14.0-" + port + " " + name;
  if (serial.empty()) {
    device.identity = port_identity;
  } else {
    device.identity = "usb 046d:0825 " + serial;
    device.port_identity = port_identity;
  }
  return device;
}

VideoInputDevice virtual_camera(const std::string& name) {
  VideoInputDevice device;
  device.name_readable = true;
  device.friendly_name = name;
  device.is_virtual = true;
  device.identity = "virtual " + name;
  device.location = name;
  return device;
}

// The lines of a numbers file as the numbering must leave it: each number
// once, each identity once.
std::map<std::string, int> lines_of(const std::string& text) {
  std::map<std::string, int> lines;
  std::set<int> numbers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "an unfinished line";
    if (end == std::string::npos) break;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    int number = std::atoi(line.substr(0, tab).c_str());
    EXPECT_TRUE(number >= 1 && number <= kHighestCameraNumber) << line;
    EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " twice";
    EXPECT_TRUE(lines.emplace(line.substr(tab + 1), number).second) << line;
  }
  return lines;
}

struct NumberingCase {
  const char* what;
  std::vector<VideoInputDevice> present;
  std::optional<std::string> file;
  std::vector<SetUpPcCamera> set_up;
  std::vector<int> expected;  // per device present
  bool told_made_again;
  // Said whenever the numbering runs with the file as written.
  std::vector<std::string> told_every_time = {};
};

// What is told of a set-up camera whose number a device of another name holds.
std::string names_differ(int number, const std::string& device, const std::string& set_up) {
  return "PC camera " + std::to_string(number) + " is \"" + device + "\", set up as \"" + set_up +
         "\": renamed in " + reinterpret_cast<const char*>(u8"配置") +
         ", or pccam.ids is another computer's (then delete it and start again)";
}

TEST(CameraNumbers, MovedLostOrDamagedNumbersNeverMoveACameraToAnotherChannel) {
  const NumberingCase cases[] = {
      {"a camera with a serial number moved to another port: both keep their numbers",
       {usb_camera("C270", "1", "BBB"), usb_camera("C270", "3", "AAA")},
       "1\tusb 046d:0825 AAA\n2\tusb 046d:0825 BBB\n",
       {{"C270", 1}, {"C270", 2}},
       {2, 1},
       false},
      {"numbers kept by port by an earlier version follow the serial number",
       {usb_camera("C270", "1", "AAA"), usb_camera("C270", "2", "BBB")},
       "1\tv4l2 usb-0000:00:14.0-2 C270\n2\tv4l2 usb-0000:00:14.0-1 C270\n",
       {{"C270", 1}, {"C270", 2}},
       {2, 1},
       false},
      {"a camera without a serial number moved: it takes its number by its name",
       {usb_camera("Cam B", "3"), usb_camera("Cam A", "1")},
       "1\tv4l2 usb-0000:00:14.0-1 Cam A\n2\tv4l2 usb-0000:00:14.0-2 Cam B\n",
       {{"Cam A", 1}, {"Cam B", 2}},
       {2, 1},
       false},
      {"pccam.ids deleted: the cameras set up by name, a new one above them",
       {virtual_camera("Cam C"), virtual_camera("Cam D"), virtual_camera("Cam A"), virtual_camera("Cam B")},
       std::nullopt,
       {{"Cam A", 1}, {"Cam B", 2}, {"Cam C", 5}},
       {5, 6, 1, 2},
       true},
      {"pccam.ids deleted with the first camera missing: the second keeps its number",
       {virtual_camera("Cam B")},
       std::nullopt,
       {{"Cam A", 1}, {"Cam B", 2}},
       {2},
       true},
      {"two lines with one number: the first wins, the other camera by its name",
       {virtual_camera("Cam A"), virtual_camera("Cam B"), virtual_camera("Cam C")},
       "1\tvirtual Cam A\n1\tvirtual Cam B\n2\tvirtual Cam C\n",
       {{"Cam A", 1}, {"Cam C", 2}, {"Cam B", 3}},
       {1, 3, 2},
       true},
      {"a number far too large is not read, and nothing overflows",
       {virtual_camera("Cam A"), virtual_camera("Cam B"), virtual_camera("Cam N")},
       "1\tvirtual Cam A\n2147483647\tvirtual Cam B\n",
       {{"Cam A", 1}, {"Cam B", 2}, {"Cam X", 2147483647}},
       {1, 2, 3},
       true},
      {"a torn last line is not read",
       {virtual_camera("Cam A"), virtual_camera("Cam B"), virtual_camera("Cam C")},
       "1\tvirtual Cam A\n2\tvirtual Cam B\n3\tvirt",
       {{"Cam A", 1}, {"Cam B", 2}, {"Cam C", 3}},
       {1, 2, 3},
       true},
      {"lines without a number, with signs or letters are not read",
       {virtual_camera("Cam A"), virtual_camera("Cam B")},
       "-1\tvirtual Cam A\n+2\tvirtual Cam B\nx\n\n",
       {{"Cam A", 4}},
       {4, 5},
       true},
      {"past the highest number, the lowest free one",
       {virtual_camera("Cam A"), virtual_camera("Cam B")},
       "9999\tvirtual Cam A\n1\tvirtual Gone\n",
       {{"Cam A", 9999}},
       {9999, 2},
       false},
      {"a camera renamed, pccam.ids lost: the only camera left takes the only number nobody holds",
       {virtual_camera("CamB"), virtual_camera("Cam A")},
       std::nullopt,
       {{"Cam A", 1}, {"Door", 2}},
       {2, 1},
       true,
       {names_differ(2, "CamB", "Door")}},
      {"two cameras renamed, pccam.ids lost: no guess, both get new numbers",
       {virtual_camera("CamB"), virtual_camera("CamC"), virtual_camera("Cam A")},
       std::nullopt,
       {{"Cam A", 1}, {"Door", 2}, {"Gate", 3}},
       {4, 5, 1},
       true},
      {"a camera unplugged and another plugged in: the new one never takes its number",
       {virtual_camera("Cam A"), virtual_camera("New")},
       "1\tvirtual Cam A\n2\tvirtual Door\n",
       {{"Cam A", 1}, {"Door", 2}},
       {1, 3},
       false},
      {"pccam.ids of another computer: the channels follow it, and each camera is told",
       {virtual_camera("Cam A"), virtual_camera("Cam B")},
       "1\tvirtual Cam B\n2\tvirtual Cam A\n",
       {{"Cam A", 1}, {"Cam B", 2}},
       {2, 1},
       false,
       {names_differ(1, "Cam B", "Cam A"), names_differ(2, "Cam A", "Cam B")}},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.what);
    CameraNumbering numbering = number_video_devices(c.present, c.file, c.set_up);
    ASSERT_EQ(numbering.numbers, c.expected);
    bool said_made_again = false;
    for (const std::string& note : numbering.notes) said_made_again |= note.find("made again") != std::string::npos;
    EXPECT_EQ(said_made_again, c.told_made_again);

    // The file as written holds every camera present under its number.
    const std::string written = numbering.new_file_text ? *numbering.new_file_text : c.file.value_or("");
    std::map<std::string, int> lines = lines_of(written);
    for (size_t i = 0; i < c.present.size(); ++i) EXPECT_EQ(lines[c.present[i].identity], c.expected[i]);
    // Read back, it numbers the same and needs no writing.
    CameraNumbering again = number_video_devices(c.present, written, c.set_up);
    EXPECT_EQ(again.numbers, c.expected);
    EXPECT_FALSE(again.new_file_text.has_value()) << *again.new_file_text;
    EXPECT_EQ(again.notes, c.told_every_time);
  }
}

// The renamed camera that took its number is told once, by what it did;
// a file of another computer, by each camera.
TEST(CameraNumbers, ARenamedCameraTakingItsNumberAndAWrongFileAreTold) {
  CameraNumbering renamed =
      number_video_devices({virtual_camera("CamB"), virtual_camera("Cam A")}, "1\tvirtual Cam A\n",
                           {{"Cam A", 1}, {"Door", 2}});
  ASSERT_EQ(renamed.numbers, (std::vector<int>{2, 1}));
  EXPECT_EQ(renamed.notes, std::vector<std::string>{"PC camera \"CamB\" has no line in pccam.ids: it takes number 2 "
                                                    "of \"Door\", the only camera set up that no camera present has"});
  CameraNumbering wrong = number_video_devices({virtual_camera("Cam A"), virtual_camera("Cam B")},
                                               "1\tvirtual Cam B\n2\tvirtual Cam A\n", {{"Cam A", 1}, {"Cam B", 2}});
  EXPECT_EQ(wrong.notes, (std::vector<std::string>{names_differ(1, "Cam B", "Cam A"), names_differ(2, "Cam A", "Cam B")}));
}

TEST(CameraNumbers, ACameraMatchedByItsNameIsToldOnce) {
  CameraNumbering numbering =
      number_video_devices({virtual_camera("Cam B")}, "1\tvirtual Cam A\n", {{"Cam A", 1}, {"Cam B", 2}});
  ASSERT_EQ(numbering.numbers, std::vector<int>{2});
  ASSERT_EQ(numbering.notes.size(), 1u);
  EXPECT_EQ(numbering.notes[0],
            "PC camera \"Cam B\" has no line in pccam.ids: it takes number 2, of the camera set up under its name");
}

// A camera whose name cannot be read, or that cannot be asked, gets no
// number; the others are numbered as usual.
TEST(CameraNumbers, ADeviceWithoutNameOrIdentityHasNoNumber) {
  VideoInputDevice unreadable = virtual_camera("Cam X");
  unreadable.name_readable = false;
  VideoInputDevice unknown = virtual_camera("Cam Y");
  unknown.identity.clear();
  CameraNumbering numbering =
      number_video_devices({unreadable, unknown, virtual_camera("Cam A")}, std::nullopt, {});
  EXPECT_EQ(numbering.numbers, (std::vector<int>{0, 0, 1}));
}

// A sysfs tree as the kernel lays it out for a USB camera: the V4L2 node's
// device is an interface, whose parent is the USB device with the ids.
class SysfsTree {
 public:
  void add_camera(const std::string& node, const std::string& port, const char* serial) {
    const fs::path device = fs::path(root_.path()) / "devices/pci0000:00/0000:00:14.0/usb1" / port;
    const fs::path interface = device / (port + ":1.0");
    fs::create_directories(interface / "video4linux" / node);
    write(device / "idVendor", "046d\n");
    write(device / "idProduct", "0825\n");
    if (serial) write(device / "serial", std::string(serial) + "\n");
    const fs::path link = fs::path(root_.path()) / "class/video4linux" / node;
    fs::create_directories(link);
    fs::create_directory_symlink(interface, link / "device");
  }
  const std::string& root() const { return root_.path(); }

 private:
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  testing_support::TempDir root_;
};

TEST(UsbIdentity, TheSerialNumberNamesTheCameraOnEveryPort) {
  SysfsTree sysfs;
  sysfs.add_camera("video0", "1-1", "8A3C 21");
  sysfs.add_camera("video2", "1-4", "8A3C 21");
  sysfs.add_camera("video4", "1-2", nullptr);
  sysfs.add_camera("video6", "1-3", "");
  EXPECT_EQ(platform::usb_serial_identity("video0", sysfs.root()), "usb 046d:0825 8A3C_21");
  EXPECT_EQ(platform::usb_serial_identity("video2", sysfs.root()), "usb 046d:0825 8A3C_21");
  EXPECT_EQ(platform::usb_serial_identity("video4", sysfs.root()), "") << "no serial number: known by port";
  EXPECT_EQ(platform::usb_serial_identity("video6", sysfs.root()), "") << "an empty serial number";
  EXPECT_EQ(platform::usb_serial_identity("video8", sysfs.root()), "") << "no such node";
  EXPECT_EQ(platform::usb_serial_identity("../video0", sysfs.root()), "");
}

// The numbering as the program runs it, over the files of a configuration
// folder and the virtual cameras.
class CameraNumbersFile : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARNWICK_VIRTUAL_CAMERAS",
           "Cam A=color=c=red:size=320x240:rate=5;Cam B=color=c=blue:size=320x240:rate=5", 1);
    platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
    char folder[1024];
    config_folder_path(folder);
    path_ = std::string(folder) + "/pccam.ids";
  }
  void TearDown() override {
    for (CameraRecord& camera : camera_table) camera = CameraRecord{};
    platform::set_message_box_handler(nullptr);
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
  }
  static void set_up(int channel, const char* name, int number) {
    CameraRecord& camera = camera_table[channel];
    camera = CameraRecord{};
    camera.type = kCameraPc;
    std::snprintf(camera.name, sizeof camera.name, "%s", name);
    camera.source.pc.device_number = number;
  }

  testing_support::TempHome home_;
  std::string path_;
};

TEST_F(CameraNumbersFile, ADeletedFileOrAFolderInItsPlaceKeepsEveryCameraInItsChannel) {
  using channel_test_support::listed_number;
  // First seen in this order: Cam A 1, Cam B 2; Cam B is set up on channel 0
  // and Cam A on channel 1.
  ASSERT_EQ(listed_number("Cam A"), 1);
  ASSERT_EQ(listed_number("Cam B"), 2);
  set_up(0, "Cam B", 2);
  set_up(1, "Cam A", 1);

  fs::remove(path_);
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         "Cam B=color=c=blue:size=320x240:rate=5;Cam A=color=c=red:size=320x240:rate=5", 1);
  EXPECT_EQ(listed_number("Cam A"), 1);
  EXPECT_EQ(listed_number("Cam B"), 2);
  EXPECT_TRUE(fs::is_regular_file(path_)) << "made again";

  fs::remove(path_);
  fs::create_directory(path_);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(listed_number("Cam A"), 1);
    EXPECT_EQ(listed_number("Cam B"), 2);
  }
  EXPECT_TRUE(fs::is_directory(path_)) << "a folder of the user's is left alone";
}

}  // namespace

#include "capture/camera_numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "capture/channel_runtime.h"
#include "platform/base/files.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"

namespace {

constexpr char kNumbersFileName[] = "pccam.ids";
constexpr size_t kMostNumberDigits = 4;

// One enumeration at a time reads and extends the file.
std::mutex numbers_lock;

std::string numbers_file_path() {
  char folder[1024];
  config_folder_path(folder);
  return std::string(folder) + "/" + kNumbersFileName;
}

// Tabs and line ends would break the file's lines.
std::string one_line(std::string identity) {
  std::replace_if(
      identity.begin(), identity.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
      ' ');
  return identity;
}

// The lines of the numbers file that can be trusted.
struct NumbersFile {
  std::map<std::string, int> by_identity;
  std::set<int> numbers;
  bool damaged = false;  // some line was dropped

  void add(const std::string& identity, int number) {
    by_identity[identity] = number;
    numbers.insert(number);
  }
  void remove_number(int number) {
    for (auto it = by_identity.begin(); it != by_identity.end();)
      it = it->second == number ? by_identity.erase(it) : std::next(it);
    numbers.erase(number);
  }
};

// 1..9999 written in digits only; 0 for anything else.
int number_of(const std::string& text) {
  if (text.empty() || text.size() > kMostNumberDigits) return 0;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return std::stoi(text);
}

// Every line is "number<tab>identity<line end>"; a line that is not, whose
// number or identity an earlier line has, or that the file ends inside (a
// torn write) is dropped.
NumbersFile parse_numbers(const std::string& text) {
  NumbersFile file;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      file.damaged = true;
      break;
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    const int number = tab == std::string::npos ? 0 : number_of(line.substr(0, tab));
    const std::string identity = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (number == 0 || identity.empty() || file.numbers.count(number) || file.by_identity.count(identity)) {
      file.damaged = true;
      continue;
    }
    file.add(identity, number);
  }
  return file;
}

std::string numbers_text(const NumbersFile& file) {
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [identity, number] : file.by_identity) lines.push_back({number, identity});
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& [number, identity] : lines) text += std::to_string(number) + "\t" + identity + "\n";
  return text;
}

// What a device is filed under: its identity, and for a device that has
// two capture nodes a count after the second ("... #2"); the same for the
// port identity of earlier versions. Empty for a device without a number.
struct DeviceKeys {
  std::string identity;
  std::string port;
};

std::vector<DeviceKeys> device_keys(const std::vector<platform::VideoInputDevice>& devices) {
  std::map<std::string, int> seen;
  auto key_of = [&](const std::string& identity) {
    if (identity.empty()) return std::string();
    std::string key = one_line(identity);
    if (int repeat = seen[key]++; repeat > 0) key += " #" + std::to_string(repeat + 1);
    return key;
  };
  std::vector<DeviceKeys> keys;
  for (const platform::VideoInputDevice& device : devices) {
    if (!device.name_readable || device.identity.empty()) {
      keys.push_back({});
      continue;
    }
    std::string identity = key_of(device.identity);
    keys.push_back({identity, key_of(device.port_identity)});
  }
  return keys;
}

bool valid_number(int number) { return number >= 1 && number <= kHighestCameraNumber; }

class Numberer {
 public:
  Numberer(const std::vector<platform::VideoInputDevice>& devices, NumbersFile file,
           const std::vector<SetUpPcCamera>& set_up)
      : devices_(devices), keys_(device_keys(devices)), file_(std::move(file)), set_up_(set_up) {
    numbers_.assign(devices.size(), 0);
  }

  // First every device with a line, so that none is robbed of its number
  // by a name; then the others by name; then new numbers.
  std::vector<int> run() {
    for (size_t i = 0; i < devices_.size(); ++i)
      if (!keys_[i].identity.empty()) take_own_line(i);
    for (size_t i = 0; i < devices_.size(); ++i)
      if (!keys_[i].identity.empty() && !numbers_[i]) take_number_by_name(i);
    take_the_only_lost_number();
    for (size_t i = 0; i < devices_.size(); ++i)
      if (!keys_[i].identity.empty() && !numbers_[i]) take_new_number(i);
    tell_names_that_differ();
    return numbers_;
  }

  const NumbersFile& file() const { return file_; }
  std::vector<std::string> notes;

 private:
  void give(size_t device, int number) {
    numbers_[device] = number;
    held_.insert(number);
  }

  void take_own_line(size_t i) {
    auto found = file_.by_identity.find(keys_[i].identity);
    if (found != file_.by_identity.end()) return give(i, found->second);
    // Filed by its port by an earlier version: it keeps that number, now
    // under the identity that follows it from port to port.
    if (keys_[i].port.empty()) return;
    found = file_.by_identity.find(keys_[i].port);
    if (found == file_.by_identity.end()) return;
    const int number = found->second;
    file_.by_identity.erase(found);
    file_.add(keys_[i].identity, number);
    give(i, number);
  }

  void take_number_by_name(size_t i) {
    for (const SetUpPcCamera& camera : set_up_) {
      if (!valid_number(camera.number) || held_.count(camera.number) ||
          camera.name != devices_[i].friendly_name)
        continue;
      // The line of that number named the camera where it was before.
      file_.remove_number(camera.number);
      file_.add(keys_[i].identity, camera.number);
      give(i, camera.number);
      notes.push_back("PC camera \"" + platform::gbk_to_utf8(camera.name) + "\" has no line in " +
                      kNumbersFileName + ": it takes number " + std::to_string(camera.number) +
                      ", of the camera set up under its name");
      return;
    }
  }

  // A camera renamed in its settings no longer matches its device by
  // name. When one device alone is left without a number and one set-up
  // camera alone has a number that no device present holds and no line
  // names, the device is that camera.
  void take_the_only_lost_number() {
    std::vector<size_t> unnumbered;
    for (size_t i = 0; i < devices_.size(); ++i)
      if (!keys_[i].identity.empty() && !numbers_[i]) unnumbered.push_back(i);
    std::vector<const SetUpPcCamera*> lost;
    for (const SetUpPcCamera& camera : set_up_)
      if (valid_number(camera.number) && !held_.count(camera.number) && !file_.numbers.count(camera.number))
        lost.push_back(&camera);
    if (unnumbered.size() != 1 || lost.size() != 1) return;
    const size_t i = unnumbered[0];
    file_.add(keys_[i].identity, lost[0]->number);
    give(i, lost[0]->number);
    taken_as_the_only_one_ = i;
    notes.push_back("PC camera \"" + platform::gbk_to_utf8(devices_[i].friendly_name) + "\" has no line in " +
                    kNumbersFileName + ": it takes number " + std::to_string(lost[0]->number) + " of \"" +
                    platform::gbk_to_utf8(lost[0]->name) + "\", the only camera set up that no camera present has");
  }

  // A camera set up under one name whose number a device of another name
  // holds: renamed, or the numbers file came from another computer and
  // swapped the channels.
  void tell_names_that_differ() {
    for (const SetUpPcCamera& camera : set_up_) {
      if (!valid_number(camera.number)) continue;
      for (size_t i = 0; i < devices_.size(); ++i) {
        if (numbers_[i] != camera.number || i == taken_as_the_only_one_ ||
            devices_[i].friendly_name == camera.name)
          continue;
        notes.push_back("PC camera " + std::to_string(camera.number) + " is \"" +
                        platform::gbk_to_utf8(devices_[i].friendly_name) + "\", set up as \"" +
                        platform::gbk_to_utf8(camera.name) + "\": renamed in " + platform::gbk_to_utf8("配置") +
                        ", or " + kNumbersFileName + " is another computer's (then delete it and start again)");
      }
    }
  }

  void take_new_number(size_t i) {
    const int number = new_number();
    if (!number) return;
    file_.add(keys_[i].identity, number);
    give(i, number);
  }

  // Above every number in use; past the highest, the lowest free one.
  int new_number() const {
    std::set<int> used = file_.numbers;
    used.insert(held_.begin(), held_.end());
    for (const SetUpPcCamera& camera : set_up_)
      if (valid_number(camera.number)) used.insert(camera.number);
    const int highest = used.empty() ? 0 : *used.rbegin();
    if (highest < kHighestCameraNumber) return highest + 1;
    for (int number = 1; number <= kHighestCameraNumber; ++number)
      if (!used.count(number)) return number;
    return 0;
  }

  const std::vector<platform::VideoInputDevice>& devices_;
  const std::vector<DeviceKeys> keys_;
  NumbersFile file_;
  const std::vector<SetUpPcCamera>& set_up_;
  std::vector<int> numbers_;
  std::set<int> held_;
  size_t taken_as_the_only_one_ = SIZE_MAX;
};

std::optional<std::string> read_numbers_file(const std::string& path) {
  if (PathIsDirectoryA(path.c_str())) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

std::vector<SetUpPcCamera> set_up_pc_cameras() {
  std::vector<SetUpPcCamera> cameras;
  for (const CameraRecord& camera : camera_table)
    if (camera.type == kCameraPc)
      cameras.push_back({std::string(camera.name, strnlen(camera.name, sizeof camera.name)),
                         camera.source.pc.device_number});
  return cameras;
}

// Each thing is told once a run: the numbering is asked for every few
// seconds while a camera is awaited, and a file that cannot be written
// would otherwise be told about every time.
void tell_once(const std::string& line) {
  static std::set<std::string> told;
  if (!told.insert(line).second) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

CameraNumbering number_video_devices(const std::vector<platform::VideoInputDevice>& devices,
                                     const std::optional<std::string>& file_text,
                                     const std::vector<SetUpPcCamera>& set_up) {
  NumbersFile file = file_text ? parse_numbers(*file_text) : NumbersFile{};
  Numberer numberer(devices, file, set_up);
  CameraNumbering out;
  out.numbers = numberer.run();
  const bool lost = !file_text && !set_up.empty();
  if (lost || file.damaged) {
    out.notes.push_back(std::string("PC camera numbers: ") + kNumbersFileName +
                        (lost ? " was missing or could not be read" : " was damaged") +
                        " and is made again; cameras set up keep their numbers by name");
  }
  out.notes.insert(out.notes.end(), numberer.notes.begin(), numberer.notes.end());
  std::string text = numbers_text(numberer.file());
  if (!file_text ? !text.empty() || lost : text != *file_text) out.new_file_text = std::move(text);
  return out;
}

std::vector<NumberedVideoDevice> numbered_video_devices() {
  std::vector<platform::VideoInputDevice> devices = platform::enumerate_video_input_devices();
  std::lock_guard<std::mutex> guard(numbers_lock);
  const std::string path = numbers_file_path();
  CameraNumbering numbering = number_video_devices(devices, read_numbers_file(path), set_up_pc_cameras());
  for (const std::string& note : numbering.notes) tell_once(note);
  if (numbering.new_file_text &&
      !platform::replace_file(path.c_str(), numbering.new_file_text->data(), numbering.new_file_text->size()))
    tell_once("PC camera numbers could not be saved in " + path);
  std::vector<NumberedVideoDevice> out;
  for (size_t i = 0; i < devices.size(); ++i) out.push_back({devices[i], numbering.numbers[i]});
  return out;
}

bool pc_camera_number_on_file(int number) {
  std::lock_guard<std::mutex> guard(numbers_lock);
  const std::optional<std::string> text = read_numbers_file(numbers_file_path());
  return !text || parse_numbers(*text).numbers.count(number) > 0;
}

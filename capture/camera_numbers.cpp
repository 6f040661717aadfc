#include "capture/camera_numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/files.h"
#include "store/config_files.h"

namespace {

constexpr char kNumbersFileName[] = "pccam.ids";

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

std::map<std::string, int> read_numbers(const std::string& path) {
  std::map<std::string, int> numbers;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return numbers;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    const size_t tab = line.find('\t');
    const int number = std::atoi(line.substr(0, tab).c_str());
    if (tab != std::string::npos && number > 0) numbers[line.substr(tab + 1)] = number;
    line.clear();
  }
  std::fclose(file);
  return numbers;
}

bool write_numbers(const std::string& path, const std::map<std::string, int>& numbers) {
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [identity, number] : numbers) lines.push_back({number, identity});
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& [number, identity] : lines)
    text += std::to_string(number) + "\t" + identity + "\n";
  return platform::replace_file(path.c_str(), text.data(), text.size());
}

int next_free_number(const std::map<std::string, int>& numbers) {
  int highest = 0;
  for (const auto& entry : numbers) highest = std::max(highest, entry.second);
  return highest + 1;
}

}  // namespace

std::vector<NumberedVideoDevice> numbered_video_devices() {
  std::vector<NumberedVideoDevice> out;
  for (const platform::VideoInputDevice& device : platform::enumerate_video_input_devices())
    out.push_back({device, 0});

  std::lock_guard<std::mutex> guard(numbers_lock);
  const std::string path = numbers_file_path();
  std::map<std::string, int> numbers = read_numbers(path);
  std::map<std::string, int> seen;  // a device with two capture nodes numbers each
  bool added = false;
  for (NumberedVideoDevice& entry : out) {
    if (!entry.device.name_readable || entry.device.identity.empty()) continue;
    std::string identity = one_line(entry.device.identity);
    if (int repeat = seen[identity]++; repeat > 0) identity += " #" + std::to_string(repeat + 1);
    auto found = numbers.find(identity);
    if (found == numbers.end()) {
      found = numbers.emplace(identity, next_free_number(numbers)).first;
      added = true;
    }
    entry.number = found->second;
  }
  if (added && !write_numbers(path, numbers))
    std::printf("PC camera numbers could not be saved in %s\n", path.c_str());
  return out;
}

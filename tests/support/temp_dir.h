// Test helpers: a temporary folder that is removed afterwards, and a
// temporary HOME so that the configuration folder lands inside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points HOME at a fresh temporary folder (with an empty XDG config, so no
// user-dirs file is read) and restores the old values afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_home_, old_xdg_;
  bool had_home_ = false, had_xdg_ = false;
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> from_hex(const std::string& hex);  // whitespace ignored

}  // namespace testing_support

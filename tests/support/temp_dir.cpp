/*
 * Creates a uniquely named folder under the system temp directory with mkdtemp and removes it,
 * contents included, on destruction. TempHome builds its TempDir member first, then points HOME
 * and XDG_CONFIG_HOME inside it, and its destructor puts the earlier values back.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tarnwick-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so templ then holds the created path; a failure throws,
  // so no TempDir exists without its folder.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing, for example when the folder is
  // already gone.
  std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() {
  // Without the had_ flags, the destructor could not tell an unset variable from an empty one, so
  // it unsets instead.
  if (const char* h = getenv("HOME")) had_home_ = true, old_home_ = h;
  if (const char* x = getenv("XDG_CONFIG_HOME")) had_xdg_ = true, old_xdg_ = x;
  setenv("HOME", dir_.path().c_str(), 1);
  std::string xdg = dir_.path() + "/.config";
  std::filesystem::create_directories(xdg);
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_) setenv("HOME", old_home_.c_str(), 1); else unsetenv("HOME");
  if (had_xdg_) setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> out;
  // -1 means no high nibble is pending. Non-hex characters are skipped, so "a b" gives {0xAB}. A
  // last unpaired digit is dropped, so "abc" gives {0xAB}.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (nibble < 0) nibble = v;
    else out.push_back(uint8_t(nibble * 16 + v)), nibble = -1;
  }
  return out;
}

}  // namespace testing_support

/*
 * Makes a snapshot's thumbnail by running the external converter on the picture into a separate
 * ".part.jpg" file, which is renamed over the thumbnail only after the converter exits with 0 and
 * leaves a non-empty file; on a failure the part file is removed and -1 returned.
 */
#include "capture/snapshot_thumbnail.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "capture/program_folder.h"
#include "capture/snapshot_list.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"

namespace {

constexpr char kConverterName[] = "ffmpeg";

// Ends in ".jpg" because the converter picks the output format by it.
std::string converter_output_path_of(const std::string& picture_path) {
  std::string thumbnail = thumbnail_path_of(picture_path);
  // Example: "x.jpg" has the thumbnail "x_thumbnail.jpg", and cutting its ".jpg" gives
  // "x_thumbnail.part.jpg".
  return thumbnail.substr(0, thumbnail.size() - 4) + ".part.jpg";
}

void remove_if_present(const std::string& path) {
  if (PathFileExistsA(path.c_str())) DeleteFileA(path.c_str());
}

}  // namespace

std::string thumbnail_converter_program() {
  // An empty program folder, or a directory by the converter's name, falls back to the bare name.
  if (program_folder[0]) {
    std::string beside = platform::join_path(program_folder, kConverterName);
    if (PathFileExistsA(beside.c_str()) && !PathIsDirectoryA(beside.c_str())) return beside;
  }
  return kConverterName;
}

int make_snapshot_thumbnail(const std::string& picture_path, int timeout_ms) {
  const std::string output = converter_output_path_of(picture_path);
  const std::vector<std::string> args = {"-y", "-i", picture_path, "-vf", "scale=320:240", output};
  int status = platform::run_program(thumbnail_converter_program(), args, timeout_ms);
  // An empty output counts as failure even when the converter exits with 0.
  if (status != 0 || platform::file_size(output) <= 0) {
    std::printf("thumbnail converter failed (%d) for %s\n", status, picture_path.c_str());
    remove_if_present(output);
    return -1;
  }
  std::error_code error;
  std::filesystem::rename(output, thumbnail_path_of(picture_path), error);
  if (error) {
    std::printf("thumbnail of %s not replaced: %s\n", picture_path.c_str(),
                error.message().c_str());
    remove_if_present(output);
    return -1;
  }
  return 0;
}

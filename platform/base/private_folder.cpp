/*
 * Implements PrivateFolder. The constructor opens the parent once by path, makes a randomly named
 * 0700 subfolder with mkdirat and opens it. Every later operation goes through those two
 * descriptors with *at calls and O_NOFOLLOW. for_each_entry lists a folder from a duplicate of its
 * descriptor, for both the emptiness check at creation and the destructor's cleanup. The
 * destructor removes the folder itself only when still_at_its_name finds the same device and inode
 * under its name.
 */
#include "platform/base/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/random_source.h"

namespace platform {

namespace {

constexpr int kNameAttempts = 100;

std::string random_suffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  std::string suffix;
  if (!fill_random(bytes, sizeof bytes)) return suffix;
  // Each of six random bytes picks one of 62 characters by remainder, byte 200 taking index 14; an
  // empty result means no random bytes were available.
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// Calls `each` with every entry's name but "." and "..".
template <typename Each>
void for_each_entry(int folder, Each each) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // listed and the folder's own handle stays open.
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return;
  }
  // The duplicate shares its read position with the handle, so an earlier listing would otherwise
  // leave it at the end.
  rewinddir(dir);
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) each(*entry);
  closedir(dir);
}

bool empty_folder(int folder) {
  bool empty = true;
  for_each_entry(folder, [&](const dirent&) { empty = false; });
  return empty;
}

// Only an empty folder of the user's that nobody else may write is taken
// for the one just made: anything else under its name was put there by
// someone else. The mode is made 0700 where the file system keeps modes;
// on one that does not (a FAT stick) the mount's mode stands, and a mount
// that lets others write is refused.
bool private_to_the_user(int folder) {
  struct stat st;
  return fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
         empty_folder(folder);
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& parent, const std::string& prefix, int* error) {
  const std::string parent_path = to_native_path(parent);
  parent_ = open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_ < 0) {
    *error = errno;
    return;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string suffix = random_suffix();
    if (suffix.empty()) {
      *error = EAGAIN;
      return;
    }
    name_ = prefix + suffix;
    // Only EEXIST, a name collision, tries another suffix; after 100 collisions name_ stays empty
    // with *error EEXIST.
    if (mkdirat(parent_, name_.c_str(), 0700) == 0) break;
    *error = errno;
    name_.clear();
    if (*error != EEXIST) return;
  }
  if (name_.empty()) return;
  path_ = join_path(parent_path, name_);
  folder_ = openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_ >= 0 && private_to_the_user(folder_)) return;
  *error = folder_ < 0 ? errno : EPERM;
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

PrivateFolder::~PrivateFolder() {
  if (folder_ >= 0) {
    remove_files();
    if (still_at_its_name()) unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    close(folder_);
  }
  if (parent_ >= 0) close(parent_);
}

void PrivateFolder::remove_files() const {
  for_each_entry(folder_, [this](const dirent& entry) { unlinkat(folder_, entry.d_name, 0); });
}

bool PrivateFolder::still_at_its_name() const {
  struct stat at_name, held;
  return fstatat(parent_, name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && fstat(folder_, &held) == 0 &&
         at_name.st_dev == held.st_dev && at_name.st_ino == held.st_ino;
}

FILE* PrivateFolder::create_file(const char* name) const {
  const int fd = openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    const int e = errno;
    close(fd);
    unlinkat(folder_, name, 0);
    // close and unlinkat may change errno, so fdopen's error is restored for the caller.
    errno = e;
  }
  return file;
}

int64_t PrivateFolder::file_size(const char* name) const {
  struct stat st;
  if (fstatat(folder_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

std::string PrivateFolder::read_file(const char* name) const {
  std::string text;
  // O_NONBLOCK keeps the open from hanging on a FIFO under the name; fstat then rejects anything
  // that is not a regular file.
  const int fd = openat(folder_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    ssize_t n;
    // Interrupted reads are retried; any other read error ends the loop, and what was read so far
    // is returned.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, size_t(n));
  }
  close(fd);
  return text;
}

bool PrivateFolder::move_out(const char* name, const std::string& to_name, bool replace) const {
  // A name with a folder in it would be looked up through that folder.
  if (to_name.empty() || to_name.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  if (!replace) return rename_no_replace(folder_, name, parent_, to_name.c_str());
  return renameat(folder_, name, parent_, to_name.c_str()) == 0;
}

bool PrivateFolder::remove_file(const char* name) const { return unlinkat(folder_, name, 0) == 0; }

}  // namespace platform

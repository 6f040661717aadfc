/*
 * Provides Windows-style file calls and platform file helpers on Linux; paths pass through
 * to_native_path before any system call. Failures are stored per thread as Windows codes mapped
 * from errno and read back with GetLastError, though a null argument returns FALSE without setting
 * one. The Windows sharing rule rests on flock: fopen_shared keeps a shared lock for the stream's
 * life, and DeleteFileA asks for a non-blocking exclusive lock before unlinking. replace_file
 * writes a temporary file, syncs it, renames it over the target and then syncs the folder.
 */
#include "platform/base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/paths.h"

// Because it is thread_local, a failure in another thread cannot overwrite the code between a
// failing call and GetLastError.
static thread_local DWORD last_error = 0;

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

// EWOULDBLOCK is what a refused non-blocking flock reports; any errno not listed becomes
// ERROR_ACCESS_DENIED.
static DWORD error_from_errno(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL PathIsDirectoryA(LPCSTR path) {
  if (!path) return FALSE;
  struct stat st;
  return stat(platform::to_native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL PathFileExistsA(LPCSTR path) {
  if (!path) return FALSE;
  struct stat st;
  return stat(platform::to_native_path(path).c_str(), &st) == 0;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
  if (!path) return FALSE;
  std::string p = platform::to_native_path(path);
  if (mkdir(p.c_str(), 0700) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  if (!path) return FALSE;
  if (rmdir(platform::to_native_path(path).c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path) return FALSE;
  std::string p = platform::to_native_path(path);
  struct stat st;
  // lstat examines a symbolic link itself, so the link is removed rather than its target.
  if (lstat(p.c_str(), &st) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (S_ISREG(st.st_mode)) {
    // If the file cannot be opened for reading, the lock check is skipped and the plain unlink
    // below decides.
    int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      // This fails with EWOULDBLOCK while any fopen_shared stream holds its shared lock, which
      // gives ERROR_SHARING_VIOLATION.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        SetLastError(error_from_errno(e));
        return FALSE;
      }
      int rc = unlink(p.c_str());
      // errno is saved before close can change it.
      int e = errno;
      close(fd);  // releases the lock after the name is gone
      if (rc != 0) {
        SetLastError(error_from_errno(e));
        return FALSE;
      }
      return TRUE;
    }
  }
  if (unlink(p.c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR new_name) {
  if (!existing || !new_name) return FALSE;
  const std::string from = platform::to_native_path(existing), to = platform::to_native_path(new_name);
  if (platform::rename_no_replace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str())) return TRUE;
  SetLastError(error_from_errno(errno));
  return FALSE;
}

namespace platform {

bool rename_no_replace(int from_folder, const char* from, int to_folder, const char* to) {
  // RENAME_NOREPLACE refuses an existing target within a single call; EINVAL means the file system
  // lacks the flag, and ENOSYS means the kernel lacks renameat2.
  if (renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  // File systems that cannot refuse to replace in the rename itself: a
  // second name that cannot be made over an existing one, then the first
  // removed. Those with neither (FAT) have no links to plant either: there
  // the name is looked at first.
  if (e == EINVAL || e == ENOSYS) {
    // linkat fails with EEXIST when the target name is taken, so nothing is replaced; after
    // success the old name is removed.
    if (linkat(from_folder, from, to_folder, to, 0) == 0) {
      unlinkat(from_folder, from, 0);
      return true;
    }
    e = errno;
    if (e == EPERM || e == EOPNOTSUPP) {
      struct stat st;
      // AT_SYMLINK_NOFOLLOW makes even a dangling link count as a taken name.
      if (fstatat(to_folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e = EEXIST;
      } else if (renameat(from_folder, from, to_folder, to) == 0) {
        return true;
      } else {
        e = errno;
      }
    }
  }
  errno = e;
  return false;
}

const char* folder_open_to_others(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  if (st.st_uid != geteuid()) return "owned by another user";
  // A group of the user's own (Debian gives each user one, and a umask
  // that lets it write) holds nobody else.
  if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != getegid())) return "writable by other users";
  return nullptr;
}

static int open_flags_for(const char* mode) {
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    // For example, "r+b" gives O_RDWR and "ab" gives O_WRONLY|O_CREAT|O_APPEND; a first character
    // other than r, w or a gives -1, and fopen_shared then returns null.
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

FILE* fopen_shared(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  int flags = open_flags_for(mode);
  if (flags < 0) return nullptr;
  std::string p = to_native_path(path);
  int fd = open(p.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(error_from_errno(errno));
    return nullptr;
  }
  // Taking the shared lock waits only while a delete holds the exclusive
  // one, which lasts no longer than an unlink.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  FILE* f = fdopen(fd, mode);
  // Closing the descriptor also releases the lock just taken.
  if (!f) close(fd);
  return f;
}

bool write_at(FILE* stream, uint64_t offset, const void* data, size_t size) {
  if (!stream || (!data && size)) return false;
  int fd = fileno(stream);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite ignores the stream position; a short write continues with the rest, and a return of 0
    // counts as failure so the loop cannot spin.
    ssize_t n = pwrite(fd, bytes, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

size_t read_at(FILE* stream, uint64_t offset, void* data, size_t size) {
  if (!stream || !data) return 0;
  const int fd = fileno(stream);
  char* bytes = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    // For example, with size 100 and a first read of 60, the next call asks for 40 bytes at offset
    // + 60.
    ssize_t n = pread(fd, bytes + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // 0 at the end of the file or an error stops the loop, and the bytes read so far are returned.
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

bool sync_data(FILE* stream) {
  if (!stream) return false;
  while (fdatasync(fileno(stream)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool truncate_at(FILE* stream, uint64_t size) {
  if (!stream) return false;
  while (ftruncate(fileno(stream), off_t(size)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

static bool write_all(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

static void sync_folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // For example, "/a/b" gives "/a", "/x" gives "/" and "name" gives ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Syncing the folder makes the renamed entry itself reach the disk.
  fsync(fd);
  close(fd);
}

bool replace_file(const char* path, const void* data, size_t size) {
  if (!path || (!data && size)) return false;
  std::string target = to_native_path(path);
  std::string temporary = target + ".XXXXXX";
  // mkostemp fills in the XXXXXX to make a unique name in the target's own folder, so the later
  // rename stays on one file system.
  int fd = mkostemp(temporary.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) {
    SetLastError(error_from_errno(errno));
    return false;
  }
  // saved keeps the errno of the first failure; a failing close counts only when every earlier
  // step succeeded.
  bool ok = write_all(fd, data, size) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    // On any failure the temporary file is removed, and the target was never touched.
    unlink(temporary.c_str());
    SetLastError(error_from_errno(saved));
    return false;
  }
  sync_folder_of(target);
  return true;
}

std::vector<DirEntry> list_directory(const std::string& path, bool* ok) {
  std::vector<DirEntry> out;
  std::string dir = to_native_path(path);
  DIR* d = opendir(dir.c_str());
  if (ok) *ok = d != nullptr;
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    // With lstat a link to a directory reports is_dir false and size 0; when lstat fails the entry
    // keeps its defaults.
    if (lstat(join_path(dir, entry.name).c_str(), &st) == 0) {
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
      // st_blocks counts 512-byte units, so a file with 10 blocks takes 5120 bytes.
      entry.allocated = S_ISREG(st.st_mode) ? uint64_t(st.st_blocks) * 512 : 0;
    }
    out.push_back(std::move(entry));
  }
  closedir(d);
  // std::string's operator< compares bytes as unsigned char, so "B" sorts before "a".
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

namespace {

// The nearest existing folder at or above `path`, as the file system names
// it; empty when not even "/" answers.
std::string nearest_existing(const std::string& path) {
  std::string p = to_native_path(path);
  struct stat st;
  for (;;) {
    if (!p.empty() && stat(p.c_str(), &st) == 0) return p;
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || p == "/") return std::string();
    // For example, "/data/new/x" where only "/data" exists tries "/data/new/x", then "/data/new",
    // and returns "/data"; a slash at index 0 keeps "/".
    p.resize(slash == 0 ? 1 : slash);
  }
}

bool disk_of(const std::string& path, struct statvfs* vfs) {
  const std::string existing = nearest_existing(path);
  return !existing.empty() && statvfs(existing.c_str(), vfs) == 0;
}

}  // namespace

bool disk_free_bytes(const std::string& path, uint64_t* free_bytes) {
  struct statvfs vfs;
  if (!disk_of(path, &vfs)) return false;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  if (free_bytes) *free_bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
  return true;
}

bool disk_size_bytes(const std::string& path, uint64_t* size_bytes) {
  struct statvfs vfs;
  if (!disk_of(path, &vfs)) return false;
  if (size_bytes) *size_bytes = uint64_t(vfs.f_blocks) * uint64_t(vfs.f_frsize);
  return true;
}

bool same_disk(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const std::string ea = nearest_existing(a), eb = nearest_existing(b);
  // Equal st_dev of the two nearest existing folders means one file system.
  return !ea.empty() && !eb.empty() && stat(ea.c_str(), &sa) == 0 && stat(eb.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

int64_t file_size(const std::string& path) {
  struct stat st;
  // stat follows links; directories and other non-regular files give -1.
  if (stat(to_native_path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

}  // namespace platform

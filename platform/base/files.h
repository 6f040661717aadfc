// The file-system calls our code makes, with the Windows rules it relies on:
// a directory listing comes in name order, and a file that some part of the
// program holds open cannot be deleted (Linux would happily unlink it; we
// emulate the Windows rule with flock: every holder takes a shared lock, a
// delete needs the exclusive one).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_SHARING_VIOLATION 32
#define ERROR_ALREADY_EXISTS 183

DWORD GetLastError();
void SetLastError(DWORD code);

// TRUE when the path names a directory (symbolic links are followed, as the
// shell does).
BOOL PathIsDirectoryA(LPCSTR path);
BOOL PathFileExistsA(LPCSTR path);
// Creates one directory, private to the user (mode 0700). FALSE with
// ERROR_ALREADY_EXISTS when it is there already.
BOOL CreateDirectoryA(LPCSTR path, void* security_attributes);
BOOL RemoveDirectoryA(LPCSTR path);
// Deletes a file unless another holder has it open through fopen_shared:
// then FALSE with ERROR_SHARING_VIOLATION and the file stays.
BOOL DeleteFileA(LPCSTR path);
// Gives a file a new name, never in place of another file: FALSE with
// ERROR_ALREADY_EXISTS when something of that name is there already (a
// file, a folder or a link; a link is never followed).
BOOL MoveFileA(LPCSTR existing, LPCSTR new_name);

namespace platform {

// MoveFileA's rule for the entry `from` of the open folder `from_folder`:
// it becomes the entry `to` of the open folder `to_folder`, never in place
// of anything there (AT_FDCWD for either: the name is a path). False, with
// errno set (EEXIST when the name is taken), when it cannot.
bool rename_no_replace(int from_folder, const char* from, int to_folder, const char* to);

// Why another user could change the files in the folder `path` (its link
// followed): "owned by another user" or "writable by other users" (by
// anyone, or by a group other than the user's own); null when only the
// user can (or it is not there to be looked at).
const char* folder_open_to_others(const std::string& path);

// fopen with the Windows sharing rule: the stream holds a shared lock for its
// whole life, so DeleteFileA refuses the file until fclose. Files it creates
// are private to the user (0600). Modes as fopen: "rb", "wb", "ab", "r+b"...
FILE* fopen_shared(const char* path, const char* mode);

// Writes `size` bytes at `offset` of an open stream's file without moving
// the stream's own position or touching its buffer (the caller keeps the
// regions apart). False when not everything was written.
bool write_at(FILE* stream, uint64_t offset, const void* data, size_t size);

// Reads up to `size` bytes at `offset` of an open stream's file in one
// call, without moving the stream's position or touching its buffer. The
// bytes read (fewer at the file's end), or 0 on failure.
size_t read_at(FILE* stream, uint64_t offset, void* data, size_t size);

// Brings an open stream's written bytes to the disk medium (the data and
// the size, not every time stamp). False when the disk reports an error.
bool sync_data(FILE* stream);

// Cuts (or extends with zeros) an open stream's file to `size` bytes.
bool truncate_at(FILE* stream, uint64_t size);

// Replaces the whole file at `path` so that a crash at any moment leaves
// either the old file or the new one, never a short one: the bytes go to a
// temporary file in the same folder, which is flushed, synced and renamed
// over `path`; then the folder is synced so the new name lasts. The new
// file is private to the user (0600). False (and the old file untouched,
// the temporary one removed) when any step fails.
bool replace_file(const char* path, const void* data, size_t size);

struct DirEntry {
  std::string name;
  bool is_dir = false;   // a real directory, never a link to one
  uint64_t size = 0;     // bytes, for files
  uint64_t allocated = 0;  // bytes the file takes on disk (sparse parts take none)
};

// Entries of a directory without "." and "..", sorted ascending by the bytes
// of their names. Links are not followed. Empty when it cannot be listed;
// `ok` (when given) tells the two cases apart.
std::vector<DirEntry> list_directory(const std::string& path, bool* ok = nullptr);

// Bytes a normal user may still write on the file system holding `path`
// (the nearest existing parent is asked). False when it cannot be told.
bool disk_free_bytes(const std::string& path, uint64_t* free_bytes);
// The size in bytes of the file system holding `path`, asked the same way.
bool disk_size_bytes(const std::string& path, uint64_t* size_bytes);
// Whether two paths (each by its nearest existing parent) lie on one file
// system; false when either cannot be told.
bool same_disk(const std::string& a, const std::string& b);

// Size of a file in bytes, -1 when it does not exist or is not a file.
int64_t file_size(const std::string& path);

}  // namespace platform

// A folder of the program's own, made inside a folder that others may be
// allowed to write (a shared one), and reached only through the handle kept
// from the moment it was made: its files are made, read, moved out and
// removed relative to that handle, never by a path through the folder's
// name. Whoever renames the folder away and puts one of theirs (full of
// links) in its place changes nothing: the files stay in the real folder,
// and theirs is never entered.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class PrivateFolder {
 public:
  // Makes "<parent>/<prefix>XXXXXX" (the X's random), open to the user
  // alone (0700). made() is false, with the system's error in *error, when
  // it cannot be made, or when what was opened under its name is not an
  // empty folder of the user's that nobody else may write.
  PrivateFolder(const std::string& parent, const std::string& prefix, int* error);
  // Removes the folder's files, and the folder itself while it is still
  // under the name it was made with; one renamed away is left there, empty.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool made() const { return folder_ >= 0; }
  // The path it was made at, for messages.
  const std::string& path() const { return path_; }
  // The open folder, for a program started in it (run_program's
  // working_folder).
  int handle() const { return folder_; }

  // A new file `name` in the folder, private to the user (0600), open for
  // writing ("wb"); never one that is there already, never through a link.
  // Null, with errno set, when it cannot be made.
  FILE* create_file(const char* name) const;
  // Bytes of the regular file `name`; -1 when there is none.
  int64_t file_size(const char* name) const;
  // The whole of the regular file `name`; empty when it cannot be read.
  std::string read_file(const char* name) const;
  // Moves the file `name` out to the folder this one was made in, as
  // `to_name` there (a link of that name is replaced, never followed). The
  // folder is the one opened when this one was made, never looked up by its
  // path again: one renamed away meanwhile still gets the file, and
  // whatever was put under its path is never entered. With `replace` false
  // nothing of that name is ever replaced (errno EEXIST when it is there).
  // False, with errno set, when it fails.
  bool move_out(const char* name, const std::string& to_name, bool replace) const;
  // Removes the file `name`; false, with errno set, when it fails.
  bool remove_file(const char* name) const;

 private:
  void remove_files() const;
  bool still_at_its_name() const;

  std::string path_;
  std::string name_;   // within the parent
  int parent_ = -1;
  int folder_ = -1;
};

}  // namespace platform

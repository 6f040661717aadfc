// The named single-instance lock and the channel through which a second
// start of the program reaches the first.
//
// A named lock is an flock on "<runtime dir>/<name>.lock", held for the life
// of the process. Its holder also listens on "<runtime dir>/<name>.sock";
// another process sends the name of a registered window message there, and
// the holder's window system delivers that message to its top-level windows.
// The runtime dir is $XDG_RUNTIME_DIR/tarnwick, else /tmp/tarnwick-<uid>;
// it is private to the user (0700) and refused when it is not.
#pragma once
#include <functional>
#include <string>

#include "platform/base/win_types.h"

// Creates or opens the named lock. With `initially_owned` the caller takes it
// when nobody holds it. GetLastError() is ERROR_ALREADY_EXISTS when another
// process holds it already (the handle is still returned, as Windows does).
// Returns a non-null handle, or null when the lock cannot be made at all.
void* CreateMutexA(void* security_attributes, BOOL initially_owned, LPCSTR name);

namespace platform {

// The per-user folder for locks and sockets; empty when none can be made.
std::string runtime_dir();

// Takes the lock "<folder>/.<name>.lock" for the life of the process, so
// that two processes never work on one folder, whatever their runtime
// folders. False when another process holds it; true when it is ours (also
// when the folder cannot take a lock file: nothing then to share it with).
bool hold_folder_lock(const std::string& folder, const char* name);

// Called on a listener thread with the message name another process sent.
using InstanceMessageHandler = std::function<void(const std::string& message_name)>;
void set_instance_message_handler(InstanceMessageHandler handler);

// Sends `message_name` to every process that holds a named lock of this
// user, waiting at most timeout_ms in all. Returns how many took it.
int send_to_instances(const std::string& message_name, int timeout_ms);

}  // namespace platform

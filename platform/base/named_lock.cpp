/*
 * Implements per-user named locks and a Unix-socket channel between processes of the same user.
 * CreateMutexA takes an flock on a .lock file in runtime_dir(). When it takes ownership, it keeps
 * the descriptor open for the process's life and starts a listener thread on the matching .sock
 * file. serve keeps only a newline-ended name from a peer of the same uid and hands it to the
 * handler set by set_instance_message_handler. send_to_instances writes a name to each .sock file
 * there within one shared deadline.
 */
#include "platform/base/named_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/files.h"

namespace platform {

namespace {

constexpr size_t kMaxMessageName = 255;

std::mutex handler_lock;
InstanceMessageHandler handler;

// Keeps letters, digits, '-', '_' and '.', replaces anything else with '_' and stops at 100
// characters: "my app/1" becomes "my_app_1", and an empty name becomes "_".
std::string safe_name(const char* name) {
  std::string out;
  for (const char* p = name; *p && out.size() < 100; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    out.push_back(ok ? c : '_');
  }
  return out.empty() ? std::string("_") : out;
}

// The folder must be ours, a real directory and closed to others.
bool private_dir(const std::string& path) {
  // An existing entry is accepted here but checked with lstat below, so a symbolic link in its
  // place is refused rather than followed.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  return (st.st_mode & 077) == 0;
}

bool fill_address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The zeroed struct supplies the terminating NUL, so the path must leave one byte of sun_path
  // free.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

void serve(int fd) {
  while (true) {
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only a short, bounded name is taken, and only from our own user.
    ucred cred{};
    socklen_t len = sizeof cred;
    bool same_user = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                     cred.uid == getuid();
    std::string name;
    char buf[kMaxMessageName + 2];
    pollfd p{client, POLLIN, 0};
    // Each read waits at most 500 ms; reading stops at a newline, at end of stream, or once more
    // than 255 bytes are held.
    while (same_user && name.size() <= kMaxMessageName && poll(&p, 1, 500) > 0) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      name.append(buf, size_t(n));
      if (name.find('\n') != std::string::npos) break;
    }
    close(client);
    size_t nl = name.find('\n');
    // "Show\n" gives nl 4 and the name "Show"; an empty name, no newline, or one past 255 bytes
    // drops the connection with nothing delivered.
    if (!same_user || nl == std::string::npos || nl == 0 || nl > kMaxMessageName) continue;
    name.resize(nl);
    InstanceMessageHandler h;
    {
      std::lock_guard<std::mutex> guard(handler_lock);
      h = handler;
    }
    // The handler runs on this listener thread, outside the lock.
    if (h) h(name);
  }
}

void start_listener(const std::string& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  if (fd < 0 || !fill_address(socket_path, &addr)) {
    if (fd >= 0) close(fd);
    return;
  }
  // We hold the lock, so a socket file left there belongs to a dead holder.
  unlink(socket_path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return;
  }
  std::thread(serve, fd).detach();
}

bool send_one(const std::string& path, const std::string& message, int timeout_ms) {
  // Non-blocking, so connect never waits; while it is still in progress, send fails with ENOTCONN
  // or EAGAIN and poll waits for writability until the deadline.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr;
  if (fd < 0 || !fill_address(path, &addr)) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EINPROGRESS ||
      errno == EAGAIN) {
    std::string line = message + "\n";
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (sent < line.size()) {
      // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
      ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, int(left));
    }
    ok = sent == line.size();
  }
  close(fd);
  return ok;
}

}  // namespace

std::string runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    std::string dir = std::string(xdg) + "/tarnwick";
    if (private_dir(dir)) return dir;
  }
  std::string dir = "/tmp/tarnwick-" + std::to_string(getuid());
  return private_dir(dir) ? dir : std::string();
}

void set_instance_message_handler(InstanceMessageHandler h) {
  std::lock_guard<std::mutex> guard(handler_lock);
  handler = std::move(h);
}

int send_to_instances(const std::string& message_name, int timeout_ms) {
  // Only names that serve would accept are sent: not empty, at most 255 bytes, no newline.
  if (message_name.empty() || message_name.size() > kMaxMessageName ||
      message_name.find('\n') != std::string::npos)
    return 0;
  std::string dir = runtime_dir();
  if (dir.empty()) return 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int delivered = 0;
  for (const DirEntry& e : list_directory(dir)) {
    // Any socket in the folder counts, whatever lock name made it; at least one character must
    // come before ".sock".
    if (e.name.size() < 6 || e.name.compare(e.name.size() - 5, 5, ".sock") != 0) continue;
    // The deadline is shared: with timeout 300 ms and a first send taking 120 ms, the next gets
    // about 180.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (send_one(dir + "/" + e.name, message_name, int(left))) ++delivered;
  }
  return delivered;
}

}  // namespace platform

namespace platform {

namespace {

std::mutex held_lock;
std::vector<int> held;  // lock files stay open for the process life

void keep_for_life(int fd) {
  std::lock_guard<std::mutex> guard(held_lock);
  held.push_back(fd);
}

}  // namespace

bool hold_folder_lock(const std::string& folder, const char* name) {
  std::string path = folder + "/." + safe_name(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool taken = errno == EWOULDBLOCK;
    close(fd);
    // Only EWOULDBLOCK, another holder, counts as taken; any other flock failure returns true.
    return !taken;
  }
  // The descriptor is never closed, so the flock lasts until the process exits.
  keep_for_life(fd);
  return true;
}

}  // namespace platform

void* CreateMutexA(void*, BOOL initially_owned, LPCSTR name) {
  static std::atomic<uintptr_t> next_handle{0x5000};
  // Handles are counters from 0x5000 in steps of 4, never dereferenced; an unnamed mutex takes no
  // lock at all.
  if (!name || !*name) return reinterpret_cast<void*>(next_handle.fetch_add(4));
  std::string dir = platform::runtime_dir();
  if (dir.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string base = dir + "/" + platform::safe_name(name);
  int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_ALREADY_EXISTS);
    return reinterpret_cast<void*>(next_handle.fetch_add(4));
  }
  if (!initially_owned) {
    // Only looking: leave the lock free for its owner.
    flock(fd, LOCK_UN);
    close(fd);
    SetLastError(0);
    return reinterpret_cast<void*>(next_handle.fetch_add(4));
  }
  // The lock is kept before the listener starts, so start_listener's unlink only ever removes a
  // socket left by a former holder.
  platform::keep_for_life(fd);
  platform::start_listener(base + ".sock");
  SetLastError(0);
  return reinterpret_cast<void*>(next_handle.fetch_add(4));
}

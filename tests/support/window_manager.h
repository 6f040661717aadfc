// A window manager of a test's own on the test's X server: Debian's
// openbox (the kind light desktops run) or twm (an ICCCM-only, reparenting
// one), started with a home of its own so that no user's configuration is
// read, and stopped by its process id when the object goes. Include it
// after the layer's headers: it brings in Xlib.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace test_support {

class WindowManager {
 public:
  // The installed program of that name, or empty (tests then skip).
  static std::string program(const std::string& name) {
    for (const std::string folder : {"/usr/bin/", "/usr/local/bin/"})
      if (access((folder + name).c_str(), X_OK) == 0) return folder + name;
    return std::string();
  }

  // Starts `name` on `display` and waits until it manages the screen.
  bool start(const std::string& name, const std::string& display, const std::string& home) {
    std::string path = program(name);
    if (path.empty()) return false;
    std::vector<std::string> args = {path};
    if (name == "openbox") args.push_back("--sm-disable");
    std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_CACHE_HOME=" + home + "/.cache", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test) _exit(127);
      close_range(3, ~0u, 0);
      // Its chatter is not the test's.
      if (FILE* quiet = freopen("/dev/null", "w", stderr)) (void)quiet;
      execve(path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (pid_ < 0) return false;
    return wait_until_managing(display, name == "openbox");
  }

  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  // A window manager takes the root's substructure redirection; one that
  // follows the freedesktop.org hints then names itself on the root.
  bool wait_until_managing(const std::string& display, bool names_itself) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    ::Window root = DefaultRootWindow(dpy);
    ::Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    bool managing = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !managing && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      XWindowAttributes a;
      managing = XGetWindowAttributes(dpy, root, &a) && (a.all_event_masks & SubstructureRedirectMask);
      if (managing && names_itself) {
        ::Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        managing = count == 1;
      }
    }
    XCloseDisplay(dpy);
    return managing;
  }

  pid_t pid_ = -1;
};

}  // namespace test_support

// The real Tarnwick on its own Xvfb, as a user meets it: a screenshot taken
// with xwd shows the main window over the desktop, and the program ended
// through its exit button and the question's "Yes" leaves a complete
// recording behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/capture/recorded_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/network_adapter.h"
#include "tests/support/xvfb_server.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/window_manager.h"

extern char** environ;

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kFrameWidth = 612;
constexpr int kFrameHeight = 428;
// The back picture's colours: the panel, the band behind the title row and
// the one-pixel border line 8 pixels inside the picture's edge.
constexpr uint32_t kPanelWhite = 0xFFFFFF;
constexpr uint32_t kTitleBand = 0xE8F2FC;
constexpr uint32_t kBorderLine = 0x96A0AF;
constexpr uint32_t kColourKey = 0x00FF00;
// Without a compositor the frame is cut to its outline, so its see-through
// corners show the X server's own (black) desktop.
constexpr uint32_t kDesktop = 0x000000;
constexpr int kBorderInset = 8;

struct Point {
  int x, y;
};

std::string first_executable(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (access(p, X_OK) == 0) return p;
  return std::string();
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& output = "") {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A process of the test's own, killed by its id if the test leaves it
// running.
class Child {
 public:
  explicit Child(pid_t pid = -1) : pid_(pid) {}
  ~Child() { stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void reset(pid_t pid) { pid_ = pid; }
  pid_t pid() const { return pid_; }
  // Waits at most `limit` for the end; true with its wait status then.
  bool wait_for_end(std::chrono::milliseconds limit, int* status) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      if (waitpid(pid_, status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// The whole screen as 0xRRGGBB, read from an X window dump.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
  }
};

uint32_t big_endian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int mask_shift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// An xwd file: a header of big-endian 32-bit fields, the window name, the
// colour table (12 bytes an entry), then the rows. Only the 32-bit true
// colour dumps of a 24-bit screen are read.
bool read_xwd(const std::string& path, Screenshot* shot) {
  std::vector<uint8_t> bytes = read_file(path);
  if (bytes.size() < 100) return false;
  auto field = [&](int i) { return big_endian(&bytes[size_t(i) * 4]); };
  uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5);
  uint32_t byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12);
  uint32_t red_mask = field(14), green_mask = field(15), blue_mask = field(16), colours = field(19);
  if (format != 2 || bits_per_pixel != 32) return false;
  size_t data = size_t(header_size) + size_t(colours) * 12;
  if (bytes.size() < data + size_t(bytes_per_line) * height) return false;
  shot->width = int(width);
  shot->height = int(height);
  shot->pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[data + size_t(y) * bytes_per_line + size_t(x) * 4];
      uint32_t v = byte_order == 0 ? (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
                                   : big_endian(p);
      uint32_t r = (v & red_mask) >> mask_shift(red_mask);
      uint32_t g = (v & green_mask) >> mask_shift(green_mask);
      uint32_t b = (v & blue_mask) >> mask_shift(blue_mask);
      shot->pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return true;
}

bool take_screenshot(const std::string& xwd, const std::string& display, const std::string& file,
                     Screenshot* shot) {
  Child dump(spawn({xwd, "-root", "-silent", "-display", display, "-out", file}, {"PATH=/usr/bin:/bin"}));
  int status = 0;
  if (!dump.wait_for_end(10s, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return read_xwd(file, shot);
}

// Where the frame lies: the picture's border line is the only place with
// its colour, so its bounds give the picture's.
bool find_frame(const Screenshot& shot, Point* origin) {
  int left = shot.width, top = shot.height, right = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.at(x, y) == kBorderLine) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right - left + 1 != kFrameWidth - 2 * kBorderInset || bottom - top + 1 != kFrameHeight - 2 * kBorderInset)
    return false;
  *origin = Point{left - kBorderInset, top - kBorderInset};
  return true;
}

// Pixels of the camera icon's blue inside the list's place in the frame.
int camera_icon_pixels(const Screenshot& shot, Point frame) {
  int n = 0;
  for (int y = 215; y < 335; ++y)
    for (int x = 14; x < 598; ++x) n += shot.at(frame.x + x, frame.y + y) == 0x246EC8;
  return n;
}

std::string find_recording(const std::string& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".mda" && fs::file_size(it->path(), ec) > 0) return it->path();
  return std::string();
}

// A recording closed by the program is indexed up to its last byte: the
// header's frame count covers every frame written. One cut off while running
// is not (the index is brought to disk only every 90 frames).
bool recording_is_complete(const std::string& path, uint32_t* frames) {
  std::vector<uint8_t> bytes = read_file(path);
  auto le32 = [&](size_t off) {
    return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 | uint32_t(bytes[off + 2]) << 16 |
           uint32_t(bytes[off + 3]) << 24;
  };
  if (bytes.size() < 32) return false;
  *frames = le32(28);
  if (*frames == 0) return false;
  size_t last = 32 + size_t(*frames - 1) * 16;
  if (bytes.size() < last + 16) return false;
  return size_t(le32(last)) + le32(last + 4) == bytes.size();
}

std::string text_of(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Three cameras, each a colour of its own: red, green and blue pictures
// have a brightness of about 81, 145 and 41.
struct ColourCamera {
  const char* name;
  const char* entry;  // as TARNWICK_VIRTUAL_CAMERAS lists it
  int luma;
};
const ColourCamera kColourCameras[3] = {
    {"Red Camera", "Red Camera=color=c=0xFF0000:size=640x480:rate=15,format=yuyv422", 81},
    {"Green Camera", "Green Camera=color=c=0x00FF00:size=640x480:rate=15,format=yuyv422", 145},
    {"Blue Camera", "Blue Camera=color=c=0x0000FF:size=640x480:rate=15,format=yuyv422", 41},
};

// The cameras as TARNWICK_VIRTUAL_CAMERAS lists them, in this order.
std::string camera_list(std::initializer_list<int> cameras) {
  std::string list;
  for (int i : cameras) list += std::string(list.empty() ? "" : ";") + kColourCameras[i].entry;
  return list;
}

// Sets the three colour cameras up on channels 0..2 in the configuration
// folder below `home`, as the program would have: numbered when first seen
// (in channel order), a camera file each. The configuration folder.
std::string set_up_colour_cameras(const std::string& home) {
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("TARNWICK_VIRTUAL_CAMERAS", camera_list({0, 1, 2}).c_str(), 1);
  for (int ch = 0; ch < 3; ++ch) {
    CameraRecord camera{};
    camera.type = kCameraPc;
    std::snprintf(camera.name, sizeof camera.name, "%s", kColourCameras[ch].name);
    camera.source.pc.device_number = channel_test_support::listed_number(kColourCameras[ch].name);
    EXPECT_EQ(camera.source.pc.device_number, ch + 1);
    camera_record_defaults(&camera);
    EXPECT_EQ(camera_record_save(ch, &camera), 0);
  }
  char folder[1024];
  config_folder_path(folder);
  unsetenv("TARNWICK_VIRTUAL_CAMERAS");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", old_home.c_str(), 1);
  return folder;
}

// The folder "record/chl<N>" below `home`, wherever the recording root is.
std::string channel_folder(const std::string& home, int channel) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && it->path().filename() == "chl" + std::to_string(channel) &&
        it->path().parent_path().filename() == "record")
      return it->path();
  return std::string();
}

size_t recording_count(const std::string& home, int channel) {
  const std::string folder = channel_folder(home, channel);
  size_t count = 0;
  std::error_code ec;
  if (folder.empty()) return 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    count += it->path().extension() == ".mda" && fs::file_size(it->path(), ec) > 0;
  return count;
}

bool channels_record(const std::string& home, std::initializer_list<int> channels) {
  for (int channel : channels)
    if (recording_count(home, channel) == 0) return false;
  return true;
}

// One run of the program with a home of its own and a virtual camera.
class Program : public ::testing::Test {
 protected:
  void TearDown() override { program_.stop(SIGKILL); }

  static constexpr const char* kOneCamera = "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422";

  std::vector<std::string> environment(const std::string& display, const std::string& cameras = kOneCamera) const {
    std::vector<std::string> env = {"HOME=" + home_.path(),
                                    "XDG_CONFIG_HOME=" + home_.path() + "/.config",
                                    "XDG_RUNTIME_DIR=" + runtime_.path(),
                                    "PATH=/usr/bin:/bin",
                                    "TARNWICK_VIRTUAL_CAMERAS=" + cameras,
                                    "TARNWICK_VIRTUAL_AUDIO=sine=frequency=440:sample_rate=8000",
                                    "TARNWICK_RENDEZVOUS_HOST="};
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
  }

  // Starts the program on `display` ("": headless) with these virtual
  // cameras, its output going to the runtime folder's `log_name`.
  void start(const std::string& display, const std::string& cameras = kOneCamera,
             const std::string& log_name = "tarnwick.log") {
    log_ = runtime_.file(log_name);
    program_.reset(spawn({program()}, environment(display, cameras), log_));
  }

  // Starts the program headless without a camera, with this environment
  // changed: each entry replaces the one of its name, or is added.
  void start_changed(const std::vector<std::string>& changes, const std::string& log_name) {
    std::vector<std::string> env = environment("", "");
    for (const std::string& change : changes) {
      const std::string name = change.substr(0, change.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      env.push_back(change);
    }
    log_ = runtime_.file(log_name);
    program_.reset(spawn({program()}, env, log_));
  }

  // Waits for the end of a start that could not go on: by itself, with
  // exit code 1.
  ::testing::AssertionResult start_ends(std::chrono::milliseconds limit) {
    int status = -1;
    if (!program_.wait_for_end(limit, &status)) return ::testing::AssertionFailure() << "still running\n" << log();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
      return ::testing::AssertionFailure() << "ended with status " << status << "\n" << log();
    return ::testing::AssertionSuccess();
  }

  // Polls `done` every `poll` until it holds; fails when `limit` passes
  // first or the program ends meanwhile.
  ::testing::AssertionResult while_running(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                           std::chrono::milliseconds poll = 100ms) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (!program_.running()) return ::testing::AssertionFailure() << "the program ended\n" << log();
      std::this_thread::sleep_for(poll);
      if (done()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "not in time\n" << log();
  }

  // Waits for the program to write `text`.
  ::testing::AssertionResult log_shows(const std::string& text, std::chrono::milliseconds limit) {
    return while_running([&] { return log().find(text) != std::string::npos; }, limit);
  }

  static std::string program() { return std::string(TARNWICK_PROGRAM_FOLDER) + "/Tarnwick"; }

  // Waits for the end; true when the program ended by itself with code 0.
  ::testing::AssertionResult ends_well(std::chrono::milliseconds limit) {
    int status = -1;
    if (!program_.wait_for_end(limit, &status)) return ::testing::AssertionFailure() << "still running";
    if (!WIFEXITED(status))
      return ::testing::AssertionFailure() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
  }

  std::string log() const { return text_of(log_); }

  TempDir home_, runtime_;
  std::string log_;
  Child program_;
};

class ProgramOnDisplay : public Program {
 protected:
  void SetUp() override {
    std::string xvfb = first_executable({"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"});
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed; the program is not run on a display";
    xwd_ = first_executable({"/usr/bin/xwd"});
    ASSERT_FALSE(xwd_.empty()) << "xwd (Debian x11-apps) is missing";
    // A black desktop, so that see-through parts of the frame show as black.
    ASSERT_TRUE(server_.start(xvfb, "1280x1024x24", {"-br"}));
    dpy_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    Program::TearDown();
    if (dpy_) XCloseDisplay(dpy_);
  }

  struct TopWindow {
    std::string name;  // _NET_WM_NAME, UTF-8
    bool skips_taskbar;
  };
  // The mapped top-level X windows of the frame's size.
  std::vector<TopWindow> frame_windows() {
    std::vector<TopWindow> found;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) return found;
    ::Atom name_atom = XInternAtom(dpy_, "_NET_WM_NAME", False);
    ::Atom state_atom = XInternAtom(dpy_, "_NET_WM_STATE", False);
    ::Atom skip = XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable || a.width != kFrameWidth ||
          a.height != kFrameHeight)
        continue;
      TopWindow w{std::string(), false};
      ::Atom type;
      int format;
      unsigned long items, left;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, children[i], name_atom, 0, 256, False, AnyPropertyType, &type, &format, &items,
                             &left, &data) == Success && data) {
        w.name.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
      data = nullptr;
      if (XGetWindowProperty(dpy_, children[i], state_atom, 0, 16, False, XA_ATOM, &type, &format, &items, &left,
                             &data) == Success && data) {
        for (unsigned long k = 0; k < items; ++k) w.skips_taskbar |= reinterpret_cast<::Atom*>(data)[k] == skip;
        XFree(data);
      }
      found.push_back(w);
    }
    if (children) XFree(children);
    return found;
  }

  // Waits until the frame shows with its camera row and channel 0 records.
  ::testing::AssertionResult frame_shows(Screenshot* shot, Point* frame, std::string* recording) {
    bool shown = false;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < end &&
         (!shown || recording->empty() || camera_icon_pixels(*shot, *frame) <= 20);) {
      if (!program_.running()) return ::testing::AssertionFailure() << "the program ended\n" << log();
      if (recording->empty()) *recording = find_recording(home_.path());
      shown = take_screenshot(xwd_, server_.display(), runtime_.file("screen.xwd"), shot) && find_frame(*shot, frame);
      std::this_thread::sleep_for(100ms);
    }
    if (!shown) return ::testing::AssertionFailure() << "no 612x428 frame on the screen\n" << log();
    if (recording->empty()) return ::testing::AssertionFailure() << "channel 0 does not record\n" << log();
    return ::testing::AssertionSuccess();
  }

  // Whether a shown window has this _NET_WM_NAME (UTF-8), also one a
  // window manager holds in a frame of its own.
  bool window_shows(const std::string& name, ::Window under = 0, int depth = 0) {
    if (!under) under = DefaultRootWindow(dpy_);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (depth > 3 || !XQueryTree(dpy_, under, &root, &parent, &children, &count)) return false;
    ::Atom name_atom = XInternAtom(dpy_, "_NET_WM_NAME", False);
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable) continue;
      ::Atom type;
      int format;
      unsigned long items = 0, left;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, children[i], name_atom, 0, 256, False, AnyPropertyType, &type, &format, &items,
                             &left, &data) == Success && data) {
        found = std::string(reinterpret_cast<char*>(data), items) == name;
        XFree(data);
      }
      if (!found) found = window_shows(name, children[i], depth + 1);
    }
    if (children) XFree(children);
    return found;
  }

  void click(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
  }

  // A press, a short rest, a move in ten steps and a release, as a hand
  // drags.
  void drag(int x, int y, int dx, int dy) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XSync(dpy_, False);
    std::this_thread::sleep_for(150ms);
    for (int i = 1; i <= 10; ++i) {
      std::this_thread::sleep_for(30ms);
      XTestFakeMotionEvent(dpy_, 0, x + dx * i / 10, y + dy * i / 10, 0);
      XSync(dpy_, False);
    }
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XSync(dpy_, False);
  }

  void press_return() {
    KeyCode key = XKeysymToKeycode(dpy_, XK_Return);
    XTestFakeKeyEvent(dpy_, key, True, 0);
    XTestFakeKeyEvent(dpy_, key, False, 0);
    XFlush(dpy_);
  }

  test_support::XvfbServer server_;
  Display* dpy_ = nullptr;
  std::string xwd_;
};

TEST_F(ProgramOnDisplay, ShowsTheMainWindowRecordsAndEndsThroughItsExitButton) {
  start(server_.display());
  ASSERT_GT(program_.pid(), 0);

  // Start-up is over once the frame is on the screen and channel 0 records.
  Screenshot shot;
  Point frame{};
  std::string recording;
  ASSERT_TRUE(frame_shows(&shot, &frame, &recording));

  // The picture: see-through corners, the white panel below the buttons,
  // the pale band behind the title row.
  auto at = [&](int x, int y) { return shot.at(frame.x + x, frame.y + y); };
  EXPECT_EQ(at(0, 0), kDesktop) << "a corner of the picture is see-through";
  EXPECT_EQ(at(kFrameWidth - 1, kFrameHeight - 1), kDesktop);
  EXPECT_EQ(at(300, 405), kPanelWhite);
  EXPECT_EQ(at(20, 405), kPanelWhite);
  EXPECT_EQ(at(300, 25), kTitleBand);
  EXPECT_EQ(at(306, kBorderInset), kBorderLine);
  // The front window's skinned controls stand over it: the blue banner and
  // add button, the system settings button's frame and caption, and the
  // list with the camera's icon.
  auto bluish = [](uint32_t c) { return (c & 0xFF) >= 180 && (c >> 16) <= 80; };
  for (Point p : {Point{40, 150}, Point{300, 60}, Point{160, 375}})
    EXPECT_TRUE(bluish(at(p.x, p.y))) << "not the skin's blue at " << p.x << "," << p.y << ": " << std::hex
                                      << at(p.x, p.y);
  int drawn = 0;
  for (int y = 360; y < 390; ++y)
    for (int x = 350; x < 472; ++x) drawn += at(x, y) != kPanelWhite;
  EXPECT_GT(drawn, 200) << "no system settings button";
  int key_pixels = 0;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) key_pixels += at(x, y) == kColourKey;
  EXPECT_EQ(key_pixels, 0) << "the front window's key colour must never show";
  EXPECT_GT(camera_icon_pixels(shot, frame), 20) << "the camera row's icon is not in the list";

  // Two windows, back and front, both named for the taskbar, of which only
  // the back one has an entry there.
  std::vector<TopWindow> windows = frame_windows();
  ASSERT_EQ(windows.size(), 2u);
  const std::string title = reinterpret_cast<const char*>(u8"Tarnwick看护");
  EXPECT_EQ(windows[0].name, title);
  EXPECT_EQ(windows[1].name, title);
  EXPECT_NE(windows[0].skips_taskbar, windows[1].skips_taskbar) << "exactly one taskbar entry";

  // The frame is dragged by a free part of the panel, both windows as one,
  // exactly as far as the pointer went.
  drag(frame.x + 300, frame.y + 405, 50, 30);
  Point moved = frame;
  for (int i = 0; i < 50 && moved.x != frame.x + 50; ++i) {
    std::this_thread::sleep_for(100ms);
    if (!take_screenshot(xwd_, server_.display(), runtime_.file("screen.xwd"), &shot) || !find_frame(shot, &moved))
      moved = frame;
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(take_screenshot(xwd_, server_.display(), runtime_.file("screen.xwd"), &shot) && find_frame(shot, &moved));
  EXPECT_EQ(moved.x, frame.x + 50);
  EXPECT_EQ(moved.y, frame.y + 30);
  EXPECT_EQ(shot.at(moved.x + 300, moved.y + 405), kPanelWhite);
  EXPECT_TRUE(bluish(shot.at(moved.x + 160, moved.y + 375))) << "the front window stayed behind";
  EXPECT_TRUE(bluish(shot.at(moved.x + 40, moved.y + 150))) << "the front window stayed behind";
  frame = moved;

  // "−" hides both windows; a second start shows them again and ends.
  click(frame.x + 547, frame.y + 27);
  bool hidden = false;
  for (int i = 0; i < 50 && !hidden; ++i) {
    std::this_thread::sleep_for(50ms);
    hidden = frame_windows().empty();
  }
  EXPECT_TRUE(hidden) << "the windows stay after \"−\"";
  {
    Child second(spawn({program()}, environment(server_.display()), runtime_.file("second.log")));
    int status = -1;
    ASSERT_TRUE(second.wait_for_end(10s, &status)) << "the second start did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  bool back = false;
  for (int i = 0; i < 50 && !back; ++i) {
    std::this_thread::sleep_for(50ms);
    back = frame_windows().size() == 2;
  }
  EXPECT_TRUE(back) << "a second start did not bring the windows back";
  ASSERT_TRUE(program_.running()) << log();
  std::this_thread::sleep_for(200ms);

  // The exit button asks; Return answers Yes (the question's first button).
  click(frame.x + 572, frame.y + 25);
  int status = -1;
  bool ended = false;
  for (int i = 0; i < 40 && !ended; ++i) {
    std::this_thread::sleep_for(250ms);
    if (program_.wait_for_end(0ms, &status)) {
      ended = true;
      break;
    }
    press_return();
  }
  ASSERT_TRUE(ended) << "the program did not end through its exit button\n" << log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  uint32_t frames = 0;
  EXPECT_TRUE(recording_is_complete(recording, &frames))
      << "the recording was left unfinished: " << recording << " (" << frames << " frames indexed)";
}

// On a display, the repair question for a missing camera shows as a box,
// and Enter answers its default, "否": the cameras set up stay, and the
// cameras present record meanwhile and after.
TEST_F(ProgramOnDisplay, EnterAnswersTheRepairQuestionNoAndTheOtherCamerasRecord) {
  const std::string config = set_up_colour_cameras(home_.path());
  start(server_.display(), camera_list({1, 2}));
  ASSERT_GT(program_.pid(), 0);
  const std::string caption = reinterpret_cast<const char*>(u8"修复");
  ASSERT_TRUE(while_running([&] { return window_shows(caption); }, 30s)) << "no repair question";
  EXPECT_TRUE(while_running([&] { return channels_record(home_.path(), {1, 2}); }, 30s))
      << "channels 1 and 2 do not record while the question is open";
  EXPECT_TRUE(while_running(
      [&] {
        if (!window_shows(caption)) return true;
        press_return();
        return false;
      },
      30s, 500ms))
      << "the question stays";
  // "是" would have deleted every camera file and set up the first camera
  // present afresh.
  for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(fs::exists(config + "/cam" + std::to_string(ch) + ".conf")) << ch;
  const size_t before = recording_count(home_.path(), 1);
  EXPECT_TRUE(program_.running());
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
  EXPECT_GE(recording_count(home_.path(), 1), before);
  EXPECT_EQ(recording_count(home_.path(), 0), 0u);
}

// The program on a desktop with a window manager, ended from outside while
// a dialog is open: by a terminate request (a logout, `kill`) under
// openbox, and by the X server going away under twm. Either way it ends as
// "×" does once answered: at once, with status 0 and the recording
// finished, and never by an abort.
class ProgramUnderWindowManager : public ProgramOnDisplay {
 protected:
  void start_under(const char* window_manager) {
    if (test_support::WindowManager::program(window_manager).empty())
      GTEST_SKIP() << window_manager << " is not installed (scripts/setup --test installs it)";
    ASSERT_TRUE(window_manager_.start(window_manager, server_.display(), wm_home_.path()));
    start(server_.display());
    ASSERT_GT(program_.pid(), 0);
  }

  // The system settings open over the frame, by a click on their button.
  void open_system_settings(std::string* recording) {
    Screenshot shot;
    Point frame{};
    ASSERT_TRUE(frame_shows(&shot, &frame, recording));
    const std::string caption = reinterpret_cast<const char*>(u8"系统设置");
    for (int i = 0; i < 50 && !window_shows(caption); ++i) {
      if (i % 10 == 0) click(frame.x + 411, frame.y + 375);
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(window_shows(caption)) << "the system settings did not open\n" << log();
  }

  testing_support::TempDir wm_home_;
  test_support::WindowManager window_manager_;
};

TEST_F(ProgramUnderWindowManager, ATerminateRequestEndsItAtOnceWhileADialogIsOpen) {
  start_under("openbox");
  if (IsSkipped()) return;
  std::string recording;
  open_system_settings(&recording);
  if (HasFatalFailure()) return;
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(2s)) << "not ended within 2 s of the request\n" << log();
  recording = find_recording(home_.path());
  uint32_t frames = 0;
  EXPECT_TRUE(recording_is_complete(recording, &frames)) << recording << " (" << frames << " frames indexed)";
}

TEST_F(ProgramUnderWindowManager, TheXServerGoingAwayEndsItWithoutAnAbort) {
  start_under("twm");
  if (IsSkipped()) return;
  std::string recording;
  open_system_settings(&recording);
  if (HasFatalFailure()) return;
  // The test's own connection goes first: Xlib would end the test with it.
  XCloseDisplay(dpy_);
  dpy_ = nullptr;
  server_.stop(SIGKILL);
  EXPECT_TRUE(ends_well(5s)) << log();
  const std::string text = log();
  const std::string said = "Tarnwick: the X display went away; ending.\n";
  EXPECT_NE(text.find(said), std::string::npos) << text;
  EXPECT_EQ(text.find(said), text.rfind(said)) << "said once";
  EXPECT_EQ(text.find("terminate called"), std::string::npos) << text;
  uint32_t frames = 0;
  EXPECT_TRUE(recording_is_complete(find_recording(home_.path()), &frames)) << frames << " frames indexed";
}

// Without a display nothing is shown, yet the camera records and remote
// viewers can connect; Ctrl+C or a terminate request ends the program as
// the taskbar's close would, with the recording finished.
TEST_F(Program, RunsHeadlessRecordsServesViewersAndEndsOnTerminate) {
  start("");
  ASSERT_GT(program_.pid(), 0);
  std::string recording;
  bool recorded = while_running([&] { return !(recording = find_recording(home_.path())).empty(); }, 30s);
  ASSERT_TRUE(recorded) << "channel 0 does not record";

  int viewer = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(viewer, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(6010);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(viewer, reinterpret_cast<sockaddr*>(&server), sizeof server), 0)
      << "the remote-access server does not take viewers";
  close(viewer);

  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
  uint32_t frames = 0;
  EXPECT_TRUE(recording_is_complete(recording, &frames))
      << "the recording was left unfinished: " << recording << " (" << frames << " frames indexed)";
}

// Headless with the command port taken by another program: the failure is
// told on the terminal (no invisible box waits for an answer), the camera
// records all the same, the terminal says which channel records where, and
// the first Ctrl+C ends the program.
TEST_F(Program, RecordsHeadlessWhenTheCommandPortIsTakenAndSaysWhatItDoes) {
  if (test_support::no_network_adapter()) GTEST_SKIP() << test_support::kNoNetworkAdapter;
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  // Connections of earlier tests may still wait out TIME_WAIT on the port;
  // they do not keep a listener from it, and the program's bind still fails.
  int reuse = 1;
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in port{};
  port.sin_family = AF_INET;
  port.sin_port = htons(6010);
  port.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&port), sizeof port), 0) << "port 6010 is in use already";
  ASSERT_EQ(listen(holder, 1), 0);

  start("");
  ASSERT_GT(program_.pid(), 0);
  std::string recording;
  bool recorded = while_running([&] { return !(recording = find_recording(home_.path())).empty(); }, 30s);
  close(holder);
  ASSERT_TRUE(recorded) << "channel 0 does not record";

  const std::string text = log();
  EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"Tarnwick: 开启P2P服务失败!")), std::string::npos) << text;
  EXPECT_NE(text.find("channel 0: Test Camera recording to " + home_.path()), std::string::npos) << text;
  EXPECT_EQ(text.find("device identifier: P"), text.rfind("device identifier: P")) << "said once";
  EXPECT_NE(text.find("device identifier: P"), std::string::npos) << text;

  kill(program_.pid(), SIGINT);
  EXPECT_TRUE(ends_well(15s)) << log();
  uint32_t frames = 0;
  EXPECT_TRUE(recording_is_complete(recording, &frames)) << recording << " (" << frames << " frames indexed)";
}

// A camera whose stream ends after two seconds stalls its channel; the
// watchdog brings it back, and recording goes on in a new file, without a
// restart of the program.
TEST_F(Program, RecordingResumesAfterTheCameraStalledAndRecovered) {
  start("", "Test Camera=testsrc2=size=320x240:rate=15:duration=2");
  ASSERT_GT(program_.pid(), 0);
  auto recordings = [&] {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home_.path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".mda" && fs::file_size(it->path(), ec) > 0) files.push_back(it->path());
    return files;
  };
  EXPECT_TRUE(while_running([&] { return recordings().size() >= 2; }, 40s, 200ms)) << "no recording after the stall";
  // Each restart is one line, the watchdog's.
  EXPECT_NE(log().find("watchdog: channel 0, PC camera 1 \"Test Camera\": the camera is gone"), std::string::npos)
      << log();
  EXPECT_EQ(log().find("stopped delivering"), std::string::npos) << log();
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
}

// Headless, the repair question is asked on the terminal, and the first
// Ctrl+C answers it and ends the program.
TEST_F(Program, TheFirstCtrlCEndsAHeadlessProgramWaitingOnAQuestion) {
  start("");
  ASSERT_GT(program_.pid(), 0);
  ASSERT_TRUE(log_shows("channel 0: Test Camera recording", 30s));
  kill(program_.pid(), SIGTERM);
  ASSERT_TRUE(ends_well(15s)) << log();

  // The configured camera is gone: its channel cannot start.
  start("", "", "second.log");
  ASSERT_TRUE(log_shows(reinterpret_cast<const char*>(u8"question: 修复: 摄像头设备有变化，需要修复！"), 30s));
  EXPECT_NE(log().find("Ctrl+C"), std::string::npos) << log();
  kill(program_.pid(), SIGINT);
  EXPECT_TRUE(ends_well(15s)) << "the first Ctrl+C did not end it\n" << log();
}

// Three cameras set up on channels 0..2, the first one unplugged: the other
// two record into their own channels at once, the question names the
// missing camera, and no answer stops anything. Started again with all
// three plugged in in another order, each channel records its own camera
// (told apart by colour), also when pccam.ids was lost meanwhile.
TEST_F(Program, EveryCameraPresentRecordsInItsOwnChannelWhateverIsMissing) {
  const std::string config = set_up_colour_cameras(home_.path());
  start("", camera_list({1, 2}));
  ASSERT_GT(program_.pid(), 0);
  EXPECT_TRUE(while_running([&] { return channels_record(home_.path(), {1, 2}); }, 30s))
      << "channels 1 and 2 do not record";
  ASSERT_TRUE(
      log_shows("channel 0: Red Camera is not plugged in (PC camera 1); it starts recording when it is\n", 10s));
  const char* question = reinterpret_cast<const char*>(u8"question: 修复: 摄像头设备有变化，需要修复！\nRed Camera\n");
  ASSERT_TRUE(log_shows(question, 10s));
  EXPECT_NE(log().find("channel 1: Green Camera recording to "), std::string::npos) << log();
  EXPECT_NE(log().find("channel 2: Blue Camera recording to "), std::string::npos) << log();
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
  EXPECT_EQ(recording_count(home_.path(), 0), 0u) << "channel 0 recorded another camera";
  for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(fs::exists(config + "/cam" + std::to_string(ch) + ".conf")) << ch;

  fs::remove(config + "/pccam.ids");
  start("", camera_list({2, 0, 1}), "second.log");
  ASSERT_GT(program_.pid(), 0);
  EXPECT_TRUE(while_running([&] { return recording_count(home_.path(), 0) > 0; }, 30s)) << "channel 0 does not record";
  ASSERT_TRUE(log_shows("channel 2: Blue Camera recording to ", 10s));
  EXPECT_EQ(log().find(reinterpret_cast<const char*>(u8"修复")), std::string::npos) << log();
  const std::string made_again = "pccam.ids was missing or could not be read and is made again";
  EXPECT_NE(log().find(made_again), std::string::npos) << log();
  EXPECT_EQ(log().find(made_again), log().rfind(made_again)) << "said once";
  // A second's pictures more in every channel.
  std::this_thread::sleep_for(1s);
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();

  for (int ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE(kColourCameras[ch].name);
    const std::vector<recorded_frames::Luma> pictures = recorded_frames::decode_stream(
        recorded_frames::read_channel_recordings(channel_folder(home_.path(), ch)), 0, AV_CODEC_ID_H264);
    ASSERT_FALSE(pictures.empty());
    int foreign = 0;
    for (const recorded_frames::Luma& picture : pictures)
      foreign += std::abs(int(picture.at(320, 300)) - kColourCameras[ch].luma) > 12;
    EXPECT_EQ(foreign, 0) << "pictures of another camera in channel " << ch;
  }
}

// A display number no X server of this machine answers on.
std::string display_without_server() {
  for (int n = 300; n < 400; ++n)
    if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0)
      return ":" + std::to_string(n);
  return std::string();
}

// A DISPLAY that cannot be used (no X server there, a 16-bit screen with no
// 24-bit visual) is said in one line, and the program records headless.
TEST_F(Program, ADisplayThatCannotBeUsedIsSaidAndItRecordsHeadless) {
  const std::string xvfb = test_support::XvfbServer::program();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::XvfbServer sixteen_bit;
  // Composite and GLX would add 32-bit visuals beside the default one.
  ASSERT_TRUE(sixteen_bit.start(xvfb, "640x480x16", {"-extension", "Composite", "-extension", "GLX"}));
  const std::string nowhere = display_without_server();
  ASSERT_FALSE(nowhere.empty());
  const std::string lines[] = {
      "Tarnwick: cannot open display " + nowhere + " (no X server there, or it does not let us in); running headless\n",
      "Tarnwick: display " + sixteen_bit.display() +
          " has depth 16; Tarnwick needs a 24-bit TrueColor visual; running headless\n"};
  const std::string displays[] = {nowhere, sixteen_bit.display()};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(displays[i]);
    start(displays[i], kOneCamera, "run" + std::to_string(i) + ".log");
    ASSERT_TRUE(log_shows("channel 0: Test Camera recording to ", 30s));
    const std::string text = log();
    EXPECT_NE(text.find(lines[i]), std::string::npos) << text;
    EXPECT_EQ(text.find(lines[i]), text.rfind(lines[i])) << "once\n" << text;
    kill(program_.pid(), SIGTERM);
    EXPECT_TRUE(ends_well(15s)) << log();
  }
}

// The frame on a screen whose default visual Tarnwick cannot draw on but
// that offers another (a 24-bit DirectColor default, a 16-bit screen with
// a 32-bit visual): the window shows on the other one, and a line says so.
TEST_F(Program, AScreenWithAnotherTrueColorVisualShowsTheWindowOnIt) {
  const std::string xvfb = test_support::XvfbServer::program();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  struct Screen {
    const char* size;
    std::vector<std::string> options;
    const char* said;
    unsigned long white;  // the panel as the screen holds it
  };
  const Screen screens[] = {
      {"800x600x24", {"-cc", "5"}, "has a 24-bit DirectColor default visual; its other, 24-bit", 0xFFFFFF},
      {"800x600x16", {}, "has depth 16; its other, 32-bit", 0xFFFF},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.size);
    test_support::XvfbServer server;
    ASSERT_TRUE(server.start(xvfb, screen.size, screen.options));
    start(server.display(), kOneCamera, std::string(screen.size) + ".log");
    ASSERT_TRUE(log_shows("Tarnwick: display " + server.display() + " " + screen.said +
                              " TrueColor visual is used\n", 30s));
    Display* dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    // The panel below the list, 50 pixels in from the left and 28 up from the bottom.
    unsigned long panel = 0;
    EXPECT_TRUE(while_running([&] {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count);
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.width != kFrameWidth ||
            a.height != kFrameHeight)
          continue;
        if (XImage* image = XGetImage(dpy, root, a.x + 50, a.y + kFrameHeight - 28, 1, 1, AllPlanes, ZPixmap)) {
          panel = XGetPixel(image, 0, 0);
          XDestroyImage(image);
        }
      }
      if (children) XFree(children);
      return panel == screen.white;
    }, 30s)) << std::hex << panel;
    XCloseDisplay(dpy);
    kill(program_.pid(), SIGTERM);
    EXPECT_TRUE(ends_well(15s)) << log();
  }
}

// Without any camera the program does not sit there silently.
TEST_F(Program, SaysSoWhenThereIsNoCamera) {
  start("", "");
  ASSERT_GT(program_.pid(), 0);
  EXPECT_TRUE(log_shows("no camera found: plug one in or set TARNWICK_VIRTUAL_CAMERAS\n", 30s));
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
}

// A headless first start with a TARNWICK_DEFAULT_PASSWORD too long for the
// record, or set empty, ends, says so and makes no configuration (a random
// password in its place could never be learnt). A later start whose
// variable differs from the stored password keeps the stored one and says
// how to change it. No line holds a password.
TEST_F(Program, ADefaultPasswordThatCannotBeTakenIsSaid) {
  const std::string too_long(32, 'L');
  struct Case {
    std::string value;
    const char* said;
  } cases[] = {
      {too_long, "TARNWICK_DEFAULT_PASSWORD is longer than 31 bytes: no configuration is made and this start ends"},
      {"", "TARNWICK_DEFAULT_PASSWORD is set but empty: no configuration is made and this start ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    start_changed({"TARNWICK_DEFAULT_PASSWORD=" + c.value}, "refused.log");
    ASSERT_TRUE(start_ends(10s));
    EXPECT_NE(log().find(c.said), std::string::npos) << log();
    EXPECT_EQ(log().find(too_long), std::string::npos) << log();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home_.path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      EXPECT_NE(it->path().filename(), "sys.conf") << it->path();
  }

  start_changed({"TARNWICK_DEFAULT_PASSWORD=first-pw"}, "first.log");
  const std::string sys_conf = home_.path() + "/Tarnwick/sys.conf";
  ASSERT_TRUE(while_running([&] { return fs::exists(sys_conf); }, 10s));
  kill(program_.pid(), SIGTERM);
  ASSERT_TRUE(ends_well(15s)) << log();
  const std::vector<uint8_t> made = read_file(sys_conf);

  start_changed({"TARNWICK_DEFAULT_PASSWORD=other-pw"}, "other.log");
  EXPECT_TRUE(log_shows("TARNWICK_DEFAULT_PASSWORD differs from the remote-access password kept in " + sys_conf +
                            ", which stays",
                        10s));
  kill(program_.pid(), SIGTERM);
  EXPECT_TRUE(ends_well(15s)) << log();
  EXPECT_EQ(log().find("other-pw"), std::string::npos) << log();
  EXPECT_EQ(log().find("first-pw"), std::string::npos) << log();
  EXPECT_EQ(read_file(sys_conf), made) << "the stored password stays";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(made.data()) + offsetof(SystemConfig, password)), "first-pw");
}

// A home that cannot be made (below a file, so that not even root makes
// it) leaves nowhere to keep the configuration: the start says so and ends.
TEST_F(Program, AConfigurationFolderThatCannotBeMadeEndsTheStart) {
  write_file(home_.path() + "/a file", {'x'});
  const std::string home = home_.path() + "/a file/home";
  start_changed({"HOME=" + home}, "no-home.log");
  ASSERT_TRUE(start_ends(10s));
  EXPECT_NE(log().find("the configuration folder " + home + "/Tarnwick cannot be made ("), std::string::npos) << log();
}

// A configuration folder that another user may change (one who made it
// first in a shared HOME, open to all, or owns it) is never used: the start
// says which folder and why, ends, and writes nothing into it.
TEST_F(Program, AConfigurationFolderOthersMayChangeEndsTheStart) {
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    const char* why;
  } cases[] = {{0777, geteuid(), getegid(), "writable by other users"},
               {0770, geteuid(), 12345, "writable by other users"},
               {0700, 12345, 12345, "owned by another user"}};
  const std::string folder = home_.path() + "/Tarnwick";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::error_code ec;
    fs::remove_all(folder, ec);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (chown(folder.c_str(), c.owner, c.group) != 0) GTEST_SKIP() << "no other user's folder can be made here";
    start_changed({}, "open-to-others.log");
    ASSERT_TRUE(start_ends(10s));
    EXPECT_NE(log().find("the configuration folder " + folder + " is " + c.why), std::string::npos) << log();
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written there";
  }
}

}  // namespace

// The X11 CLIPBOARD selection. See x11_clipboard.h.
//
// Only the clipboard thread calls Xlib. Window threads hand it work under
// `m_` and wait: owning the selection is asked and not waited for (the text
// is kept here and served from the moment the server says we own it);
// reading another program's text waits for its answer at most a second.
// Large transfers (INCR) are not taken: a paste of that size gets nothing.
#include "platform/gui/x11_clipboard.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/text_codec.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/x11_presenter.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::gui {

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(1);

// How long text() waits for the clipboard thread to report another program's text before it gives
// up and returns no value.
std::string latin1_of(const std::string& utf8) {
  std::string out;
  // One-byte code points pass through unchanged. Two-byte sequences decode to a code point that is
  // kept when it is below 0x100. Anything else becomes '?'. Example: "é" is C3 A9, so cp =
  // (0x03<<6)|0x29 = 0xE9, giving one byte out.
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += cp < 0x100 ? char(cp) : '?';
      i += 2;
    } else {
      // A longer sequence's lead byte, a stray continuation byte, or a lone lead byte at the end
      // yields a single '?'. The continuation bytes that follow it are skipped.
      out += '?';
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// Each Latin-1 byte is its own code point, so bytes at 0x80 or above become two UTF-8 bytes. For
// example, 0xE9 becomes C3 A9.
std::string utf8_of_latin1(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class X11Clipboard final : public ClipboardBackend {
 public:
  explicit X11Clipboard(Display* dpy) : dpy_(dpy) {
    // This 1x1 window is never mapped. It exists only to own the selection and to receive
    // converted data from other owners.
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    text_ = XInternAtom(dpy_, "TEXT", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    // Owners place the text converted for us in this property on our window, and each read deletes
    // it.
    property_ = XInternAtom(dpy_, "TARNWICK_CLIPBOARD", False);
    XFlush(dpy_);
    // Other threads write to this self-pipe to break the clipboard thread out of poll. If the pipe
    // fails, wake() does nothing and new work waits for the one-second poll timeout.
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // The thread starts last because run() uses the atoms and the pipe at once.
    thread_ = std::thread([this] { run(); });
  }

  // stop_ is set under the lock and then the pipe is written, so the thread leaves poll promptly.
  // The join happens before any Xlib call here, so only one thread ever uses the display.
  ~X11Clipboard() override {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (!display_lost()) {
      XDestroyWindow(dpy_, win_);
      XCloseDisplay(dpy_);
    }
    close(wake_[0]);
    close(wake_[1]);
  }

  // The GBK text is stored as UTF-8. ours_ is set at once, so text() answers locally before the
  // server confirms ownership.
  void set_text(const std::string& gbk) override {
    {
      std::lock_guard<std::mutex> g(m_);
      owned_ = platform::gbk_to_utf8(gbk);
      ours_ = true;
      take_ownership_ = true;
    }
    wake();
  }

  std::optional<std::string> text() override {
    std::unique_lock<std::mutex> g(m_);
    if (ours_) return platform::utf8_to_gbk(owned_);
    // Tickets only grow. If several callers ask before the thread wakes, run() starts one read,
    // for the newest ticket.
    uint64_t ticket = ++asked_;
    g.unlock();
    wake();
    g.lock();
    bool answered = cv_.wait_for(g, kReadTimeout, [&] { return answered_ >= ticket || stop_; });
    // answered_ beyond our ticket means a later read overwrote answer_, so this caller gets
    // nothing instead of another caller's result. A timeout or a stop also returns nothing.
    if (!answered || answered_ != ticket || !answer_) return std::nullopt;
    return platform::typed_utf8_to_gbk(*answer_);
  }

 private:
  void wake() {
    char c = 1;
    // The reader drains up to 64 bytes per pass, so repeated wakes collapse into one.
    if (wake_[1] >= 0) (void)!write(wake_[1], &c, 1);
  }

  void run() {
    while (true) {
      bool take = false;
      uint64_t ask = 0;
      {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) break;
        take = take_ownership_;
        take_ownership_ = false;
        // started_ keeps a ticket from being started twice, and only the newest pending ticket is
        // read.
        if (asked_ > started_) ask = started_ = asked_;
      }
      if (take) XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
      if (ask) start_read(ask, utf8_);
      XFlush(dpy_);
      // XPending reads the socket into Xlib's queue. Events that Xlib has already queued must be
      // handled here, because poll only sees the socket.
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
      }
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, 1000);
      if (fds[1].revents & POLLIN) {
        char buf[64];
        (void)!read(wake_[0], buf, sizeof buf);
      }
    }
    // This releases any text() still waiting, so it sees stop_ instead of timing out.
    std::lock_guard<std::mutex> g(m_);
    cv_.notify_all();
  }

  void start_read(uint64_t ticket, Atom target) {
    reading_ = ticket;
    reading_target_ = target;
    // With no owner, no SelectionNotify will arrive, so the empty answer is given now.
    if (XGetSelectionOwner(dpy_, clipboard_) == None) {
      answer(ticket, std::nullopt);
      return;
    }
    XConvertSelection(dpy_, clipboard_, target, property_, win_, CurrentTime);
  }

  void answer(uint64_t ticket, std::optional<std::string> text) {
    std::lock_guard<std::mutex> g(m_);
    answered_ = ticket;
    answer_ = std::move(text);
    // Clearing reading_ makes received() ignore a late SelectionNotify for a finished read.
    reading_ = 0;
    cv_.notify_all();
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case SelectionClear: {
        std::lock_guard<std::mutex> g(m_);
        ours_ = false;  // another program's text now
        break;
      }
      case SelectionRequest: serve(ev.xselectionrequest); break;
      case SelectionNotify: received(ev.xselection); break;
      default: break;
    }
  }

  void received(const XSelectionEvent& sel) {
    // reading_ of zero means no read is in flight.
    if (!reading_ || sel.selection != clipboard_) return;
    uint64_t ticket = reading_;
    if (sel.property == None) {
      // No UTF-8 from that program: try Latin-1 text once.
      if (reading_target_ == utf8_) start_read(ticket, XA_STRING);
      else answer(ticket, std::nullopt);
      return;
    }
    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    // Delete is True, so the property is removed once it is read. A reply of type INCR or with a
    // format other than 8 leaves text empty, so the caller gets no value.
    if (XGetWindowProperty(dpy_, win_, property_, 0, 0x7FFFFFF, True, AnyPropertyType, &type, &format, &count, &rest,
                           &data) == Success &&
        data && type != incr_ && format == 8) {
      std::string bytes(reinterpret_cast<char*>(data), count);
      // XA_STRING data is Latin-1 and gets converted. UTF8_STRING or any other 8-bit type is
      // passed through as it is.
      text = type == XA_STRING ? utf8_of_latin1(bytes) : bytes;
    }
    if (data) XFree(data);
    answer(ticket, text);
  }

  void serve(const XSelectionRequestEvent& req) {
    // reply.property stays None, which refuses the request, unless we own CLIPBOARD and the target
    // is one we offer.
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // A requestor that names no property gets the data in a property named after the target.
    Atom property = req.property == None ? req.target : req.property;
    reply.property = None;
    std::string text;
    bool ours;
    {
      std::lock_guard<std::mutex> g(m_);
      // The text is copied under the lock, so the X calls below run without holding m_.
      text = owned_;
      ours = ours_;
    }
    if (ours && req.selection == clipboard_) {
      if (req.target == targets_) {
        Atom offered[] = {targets_, utf8_, text_, XA_STRING};
        XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 4);
        reply.property = property;
      } else if (req.target == utf8_ || req.target == text_ || req.target == XA_STRING) {
        bool latin = req.target == XA_STRING;
        std::string bytes = latin ? latin1_of(text) : text;
        XChangeProperty(dpy_, req.requestor, property, latin ? XA_STRING : utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        reply.property = property;
      }
    }
    // The reply is sent even on refusal, so the requestor is not left waiting.
    XSendEvent(dpy_, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  }

  Display* dpy_;
  ::Window win_ = 0;
  Atom clipboard_, targets_, utf8_, text_, incr_, property_;
  int wake_[2] = {-1, -1};
  std::thread thread_;

  // The thread's own.
  uint64_t reading_ = 0;
  Atom reading_target_ = 0;

  // Shared, under m_.
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool ours_ = false;
  bool take_ownership_ = false;
  std::string owned_;  // UTF-8
  // asked_ is the last ticket handed out, started_ the last one the thread began, and answered_
  // the last one finished.
  uint64_t asked_ = 0, started_ = 0, answered_ = 0;
  std::optional<std::string> answer_;
};

std::mutex g_lock;
std::shared_ptr<X11Clipboard> g_clipboard;

}  // namespace

bool start_x11_clipboard(const char* display_name) {
  // The clipboard opens its own display connection, which only its thread uses afterwards.
  Display* dpy = XOpenDisplay(display_name);
  if (!dpy) return false;
  survive_display_loss(dpy);
  auto clipboard = std::make_shared<X11Clipboard>(dpy);
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_clipboard = clipboard;
  }
  set_clipboard_backend(clipboard);
  return true;
}

void stop_x11_clipboard() {
  std::shared_ptr<X11Clipboard> old;
  {
    std::lock_guard<std::mutex> g(g_lock);
    old.swap(g_clipboard);
  }
  if (!old) return;
  set_clipboard_backend(nullptr);
  // Destroying the backend sets stop_ and joins its thread.
  old.reset();  // joins its thread once no paste holds it
}

}  // namespace platform::gui

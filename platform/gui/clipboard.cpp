// The text clipboard. See clipboard.h.
#include "platform/gui/clipboard.h"

#include <mutex>

namespace platform::gui {

namespace {

std::mutex g_lock;
std::shared_ptr<ClipboardBackend> g_backend;
// The process's own clipboard, used only while no backend is set; an empty optional means it holds
// no text.
std::optional<std::string> g_local;

// Returns a copy of the pointer taken under the lock, so callers use the backend outside the lock
// and it stays alive even if replaced meanwhile.
std::shared_ptr<ClipboardBackend> backend() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_backend;
}

}  // namespace

void set_clipboard_backend(std::shared_ptr<ClipboardBackend> b) {
  std::lock_guard<std::mutex> g(g_lock);
  g_backend = std::move(b);
}

}  // namespace platform::gui

namespace platform {

// With a backend set, the text goes only there and g_local keeps its old value.
void set_clipboard_text(const std::string& gbk) {
  if (auto b = gui::backend()) {
    b->set_text(gbk);
    return;
  }
  std::lock_guard<std::mutex> g(gui::g_lock);
  gui::g_local = gbk;
}

std::optional<std::string> clipboard_text() {
  if (auto b = gui::backend()) return b->text();
  std::lock_guard<std::mutex> g(gui::g_lock);
  return gui::g_local;
}

}  // namespace platform

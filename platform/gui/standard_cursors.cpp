// The standard cursors and the display's view of SetCursor. See
// standard_cursors.h.
#include "platform/gui/standard_cursors.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/gdi/draw.h"
#include "platform/gdi/layer_lock.h"

namespace platform {

namespace {

// Guarded by the layer lock.
std::vector<std::pair<uintptr_t, HCURSOR>>& loaded() {
  static auto* cursors = new std::vector<std::pair<uintptr_t, HCURSOR>>();
  return *cursors;
}

// Held while the listener is called, so that taking it away waits for a
// call in progress; a leaf lock apart from what the listener takes itself.
std::mutex& listener_lock() {
  static auto* m = new std::mutex();
  return *m;
}
CursorListener* g_listener = nullptr;

// A left-pointing arrow, its width growing by one pixel every second row,
// with the id's low bits as a stripe in the corner so that no two standard
// cursors share a picture.
HCURSOR make_cursor_picture(uintptr_t id) {
  uint32_t px[16 * 16] = {};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x <= y / 2 && x < 16; ++x) px[y * 16 + x] = 0xFF000000u;
  for (int bit = 0; bit < 8; ++bit)
    if (id & (uintptr_t(1) << bit)) px[15 * 16 + 8 + bit] = 0xFF000000u;
  return CreateIconFromPixels(16, 16, px);
}

}  // namespace

uintptr_t standard_cursor_id(HCURSOR cursor) {
  if (!cursor) return 0;
  LayerLock lock;
  for (const auto& [id, handle] : loaded())
    if (handle == cursor) return id;
  return 0;
}

void set_cursor_listener(CursorListener* listener) {
  std::lock_guard<std::mutex> guard(listener_lock());
  g_listener = listener;
}

}  // namespace platform

namespace platform::gui {

HCURSOR standard_cursor(uintptr_t id) {
  LayerLock lock;
  for (const auto& [known, handle] : loaded())
    if (known == id) return handle;
  HCURSOR h = make_cursor_picture(id);
  loaded().emplace_back(id, h);
  return h;
}

void cursor_changed(HCURSOR now) {
  std::lock_guard<std::mutex> guard(listener_lock());
  if (g_listener) g_listener->cursor_changed(now);
}

}  // namespace platform::gui

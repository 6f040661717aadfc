// The system colour table. The defaults are the classic desktop colours, so
// that plain controls and frames look as our dialogs were designed; tests and
// the settings of a later desktop may change them with SetSysColors.
#include <array>

#include "platform/gdi/gdi_objects.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace {

constexpr int kColorCount = 31;

std::array<COLORREF, kColorCount>& colors() {
  static std::array<COLORREF, kColorCount> table = {
      RGB(212, 208, 200),  // COLOR_SCROLLBAR
      RGB(58, 110, 165),   // COLOR_BACKGROUND
      RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
      RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
      RGB(212, 208, 200),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
      RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
      RGB(128, 128, 128),  // COLOR_APPWORKSPACE
      RGB(10, 36, 106),    // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(212, 208, 200),  // COLOR_BTNFACE
      RGB(128, 128, 128),  // COLOR_BTNSHADOW
      RGB(128, 128, 128),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(64, 64, 64),     // COLOR_3DDKSHADOW
      RGB(212, 208, 200),  // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
      RGB(181, 181, 181),  // 25, unused
      RGB(0, 0, 128),      // COLOR_HOTLIGHT
      RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
      RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
      RGB(49, 106, 197),   // COLOR_MENUHILIGHT
      RGB(236, 233, 216),  // COLOR_MENUBAR
  };
  return table;
}

std::array<HBRUSH, kColorCount>& brushes() {
  static std::array<HBRUSH, kColorCount>* table = [] {
    auto* t = new std::array<HBRUSH, kColorCount>();
    for (int i = 0; i < kColorCount; ++i) {
      auto b = std::make_shared<BrushObject>();
      b->sys_color = i;
      b->stock = true;
      (*t)[size_t(i)] = add_object<HBRUSH>(b);
    }
    return t;
  }();
  return *table;
}

}  // namespace

DWORD GetSysColor(int index) {
  LayerLock lock;
  if (index < 0 || index >= kColorCount) return 0;
  return colors()[size_t(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kColorCount) return nullptr;
  LayerLock lock;
  return brushes()[size_t(index)];
}

BOOL SetSysColors(int count, const INT* indices, const COLORREF* values) {
  if (!indices || !values) return FALSE;
  LayerLock lock;
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] < kColorCount) colors()[size_t(indices[i])] = values[i] & 0xFFFFFF;
  return TRUE;
}

namespace platform::gdi {

std::shared_ptr<BrushObject> brush_or_sys_color(HBRUSH brush) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= kColorCount) return brush_of(GetSysColorBrush(int(v - 1)));
  return brush_of(brush);
}

}  // namespace platform::gdi

// The system colour table. It starts from the layer's visual style (menus
// aside), so code that asks the system for colours gets those the standard
// controls draw with; tests and the settings of a later desktop may change
// them with SetSysColors.
#include <array>

#include "platform/gdi/gdi_objects.h"
#include "platform/gui/visual_style.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace {

constexpr int kColorCount = 31;

// Menus are drawn by the menu code and the skin's menu theme, which keep
// their own look: their colours stay the desktop's classic ones.
constexpr COLORREF kClassicMenu = RGB(212, 208, 200);

std::array<COLORREF, kColorCount> style_colors() {
  const platform::gui::VisualStyle& vs = platform::gui::visual_style();
  return {
      vs.scroll_track,           // COLOR_SCROLLBAR
      RGB(58, 110, 165),         // COLOR_BACKGROUND (the desktop behind the windows)
      vs.caption,                // COLOR_ACTIVECAPTION
      vs.caption_inactive,       // COLOR_INACTIVECAPTION
      kClassicMenu,              // COLOR_MENU
      vs.field,                  // COLOR_WINDOW
      vs.border,                 // COLOR_WINDOWFRAME
      RGB(0, 0, 0),              // COLOR_MENUTEXT
      vs.text,                   // COLOR_WINDOWTEXT
      vs.caption_text,           // COLOR_CAPTIONTEXT
      vs.frame,                  // COLOR_ACTIVEBORDER
      vs.line,                   // COLOR_INACTIVEBORDER
      vs.surface,                // COLOR_APPWORKSPACE
      vs.accent,                 // COLOR_HIGHLIGHT
      vs.accent_text,            // COLOR_HIGHLIGHTTEXT
      vs.surface,                // COLOR_BTNFACE
      vs.border,                 // COLOR_BTNSHADOW
      vs.disabled_text,          // COLOR_GRAYTEXT
      vs.text,                   // COLOR_BTNTEXT
      vs.caption_inactive_text,  // COLOR_INACTIVECAPTIONTEXT
      vs.field,                  // COLOR_BTNHIGHLIGHT
      vs.border_hot,             // COLOR_3DDKSHADOW
      vs.line,                   // COLOR_3DLIGHT
      vs.tooltip_text,           // COLOR_INFOTEXT
      vs.tooltip,                // COLOR_INFOBK
      RGB(181, 181, 181),        // 25, unused
      vs.accent,                 // COLOR_HOTLIGHT
      vs.caption,                // COLOR_GRADIENTACTIVECAPTION
      vs.caption_inactive,       // COLOR_GRADIENTINACTIVECAPTION
      RGB(49, 106, 197),         // COLOR_MENUHILIGHT
      RGB(236, 233, 216),        // COLOR_MENUBAR
  };
}

std::array<COLORREF, kColorCount>& colors() {
  static std::array<COLORREF, kColorCount> table = style_colors();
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

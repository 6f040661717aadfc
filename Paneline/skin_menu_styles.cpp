// The item styles of CSkinMenu: three measure functions, five item painters,
// the title painter and the glyphs ("Marlett" characters and check marks).
// The active theme names which of them run (menu_theme.h):
//   modes 0, 1  MeasureItem_OldStyle  DrawItem_OldStyle
//   modes 2, 3  MeasureItem_WinXP     DrawItem_WinXP
//   modes 4, 5  MeasureItem_OldStyle  DrawItem_SpecialStyle
//   modes 6, 7  MeasureItem_Icy       DrawItem_Icy
//   modes 8, 9  MeasureItem_WinXP     DrawItem_XP_2003
// Title flags: 0x01 title, 0x02 vertical, 0x04 gradient, 0x08 sunken frame,
// 0x10 3-D lines, 0x20 rounded rectangle, 0x40 centred.
// Popup items are painted off-screen (CSkinMemDC) and copied in one go;
// menu-bar items and separators straight onto the item's DC.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Paneline/menu_theme.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_menu.h"
#include "Paneline/skin_menu_hook.h"

namespace {

// Picks the width and height rules in MeasureItemWith. kOld also measures tab characters as they
// are.
enum MeasureStyle { kOld = 0, kIcy = 1, kWinXP = 2 };

// The low four bits are masked off, so 0xF063 is treated like SC_CLOSE (0xF060).
bool is_system_command(UINT id) {
  UINT c = id & 0xFFF0;
  return c >= 0xF000 && c <= 0xF150;
}

// The metrics are read on every call, so a change of the system menu font shows up on the next
// measure or paint. The default item is measured and drawn in bold.
LOGFONT menu_logfont(bool bold) {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  if (bold) ncm.lfMenuFont.lfWeight = FW_BOLD;
  return ncm.lfMenuFont;
}

// A font made for one paint and deleted with it.
struct ScopedFont {
  // The font lives until the end of the enclosing scope. Each user puts the DC's previous font
  // back before then.
  explicit ScopedFont(const LOGFONT& lf) { font.CreateFontIndirect(&lf); }
  CFont font;
  HFONT handle() { return static_cast<HFONT>(font.m_hObject); }
};

// The title's text laid out flat, in the title font.
CSize title_extent(CDC* dc, const CString& text) {
  LOGFONT lf = CSkinMenu::m_MenuTitleFont;
  lf.lfEscapement = lf.lfOrientation = 0;
  ScopedFont font(lf);
  HGDIOBJ old = dc->SelectObject(font.handle());
  CSize size = dc->GetTextExtent(text);
  dc->SelectObject(old);
  return size;
}

// "Open\tCtrl+O" gives "Open" and "Ctrl+O". "a\tb\tc" gives "a" and "c". Text without a tab gives
// an empty shortcut.
void split(const CString& text, CString* label, CString* shortcut) {
  int first = text.Find('\t');
  *label = first < 0 ? text : text.Left(first);
  int last = text.ReverseFind('\t');
  *shortcut = last < 0 ? CString() : text.Mid(last + 1);
}

// Gradients, shadows and mixed shades are used only on screens with more than 256 colours.
bool deep_screen() { return GetScreenColorCount() > 256; }

// Passing the same colour for both sides gives a flat frame one pixel wide.
void frame(CDC* dc, const CRect& r, COLORREF color) { dc->Draw3dRect(&r, color, color); }

// Every item of a skinned menu carries its record as item data.
CSkinMenuItemData* record_of(ULONG_PTR item_data) { return reinterpret_cast<CSkinMenuItemData*>(item_data); }

// Callers pick the image by offset from the entry's first image: +1 for dimmed, +2 for grey.
void draw_image(CDC* dc, CSkinMenuIcons* set, int index, CPoint at) {
  ImageList_Draw(set->m_IconsList.m_hImageList, index, dc->m_hDC, at.x, at.y, ILD_TRANSPARENT);
}

// With DSS_MONO, DrawState paints the icon's shape in the brush colour. The icon is extracted
// again on every call and destroyed afterwards.
void draw_icon_state(CDC* dc, CSkinMenuIcons* set, int index, CPoint at, UINT flags, COLORREF color) {
  HICON icon = set->m_IconsList.ExtractIcon(index);
  if (!icon) return;
  CBrush brush(color);
  ::DrawStateA(dc->m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, at.x, at.y, 0, 0, DST_ICON | flags);
  ::DestroyIcon(icon);
}

// The bitmap is centred in the box. The menu-text brush matters only for the DSS_MONO and
// DSS_DISABLED forms.
void draw_bitmap_centred(CDC* dc, HBITMAP bitmap, const CRect& box, UINT flags) {
  BITMAP bm{};
  if (!::GetObjectA(bitmap, sizeof bm, &bm)) return;
  CBrush brush(::GetSysColor(COLOR_MENUTEXT));
  ::DrawStateA(dc->m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, box.left + (box.Width() - bm.bmWidth) / 2,
               box.top + (box.Height() - bm.bmHeight) / 2, 0, 0, DST_BITMAP | flags);
}

// A null member means the item has no bitmap of that kind.
struct Checkmarks {
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
};

// The item is looked up by command, not by position. If the lookup fails, both bitmaps are null.
Checkmarks checkmarks_of(HMENU menu, UINT id) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_CHECKMARKS;
  if (!::GetMenuItemInfoA(menu, id, FALSE, &info)) return {};
  return {info.hbmpChecked, info.hbmpUnchecked};
}

// The glyph of a system command, or 0.
char system_glyph(UINT id) {
  // These characters are drawn in the Marlett font by DrawSpecialChar. Any other command gets no
  // glyph.
  switch (id & 0xFFF0) {
    case SC_CLOSE: return 'r';
    case SC_MINIMIZE: return '0';
    case SC_MAXIMIZE: return '1';
    case SC_RESTORE: return '2';
    default: return 0;
  }
}

// Two shades this screen cannot tell apart fall back to plainer ones. In a
// menu bar an item selects in `shade` (unless hot) over `bar_back`.
void settle_shades(CDC* dc, COLORREF* light, COLORREF* shade, COLORREF plain_light, COLORREF plain_shade, BOOL bar,
                   UINT state, COLORREF* selection, COLORREF bar_back) {
  // On a palette screen two different shades can map to the same nearest colour. The plainer pair
  // is then used so that contrast remains.
  if (dc->GetNearestColor(*light) == dc->GetNearestColor(*shade)) {
    *light = plain_light;
    *shade = plain_shade;
  }
  // Over the bar, the light shade becomes the bar's background. An opened item that is not hot
  // takes the darker shade as its selection colour.
  if (bar) {
    if (!(state & ODS_HOTLIGHT)) *selection = *shade;
    *light = bar_back;
  }
}

}  // namespace

// The state one item paint needs, filled by BeginItemPaint. When mem is present, dc points into
// it, so dc must not be used once the ItemPaint is gone.
struct CSkinMenu::ItemPaint {
  CSkinMenuItemData* record = nullptr;
  UINT state = 0;
  BOOL keyboard = FALSE;
  CRect item;
  bool separator = false;
  std::unique_ptr<CSkinMemDC> mem;  // popup items are painted off-screen
  CDC* dc = nullptr;
};

// The colours and icon offset on which the WinXP and 2003 painters differ when they call
// DrawXpIconColumn.
struct CSkinMenu::XpColumnStyle {
  int icon_left;
  COLORREF selection;
  COLORREF pen;
  COLORREF box_selected;
  COLORREF box_plain;
  COLORREF disabled_mono;
  COLORREF shadow;
};

// ---- Measuring -----------------------------------------------------------------------------------

void CSkinMenu::MeasureItem_OldStyle(LPMEASUREITEMSTRUCT mis, BOOL bar) { MeasureItemWith(mis, bar, kOld); }
void CSkinMenu::MeasureItem_Icy(LPMEASUREITEMSTRUCT mis, BOOL bar) { MeasureItemWith(mis, bar, kIcy); }
void CSkinMenu::MeasureItem_WinXP(LPMEASUREITEMSTRUCT mis, BOOL bar) { MeasureItemWith(mis, bar, kWinXP); }

// The item is measured on a screen DC. A title gets its own rules, a separator is 3 x 3, and every
// other item is measured from its text in the menu font.
void CSkinMenu::MeasureItemWith(LPMEASUREITEMSTRUCT mis, BOOL bar, int style) {
  CSkinMenuItemData* record = record_of(mis->itemData);
  if (!record) return;
  HDC screen = ::GetDC(nullptr);
  CDC* dc = CDC::FromHandle(screen);
  const int check = ::GetSystemMetrics(SM_CXMENUCHECK), cymenu = ::GetSystemMetrics(SM_CYMENU);
  if (record->IsSeparator() && record->IsTitle()) {
    CSize size = title_extent(dc, record->m_szMenuText);
    UINT t = record->m_nTitleFlags;
    // A vertical title runs down the popup's side, so it adds width but no row of height. For
    // example, cy 20, check 13 and flag 0x10 give 15.
    if (t & 0x02) {
      // The width is unsigned: a short title must not wrap round.
      int width = size.cy - check + ((t & 0x10) ? 8 : (t & 0x20) ? 4 : 0);
      mis->itemWidth = UINT(std::max(0, width));
      mis->itemHeight = 0;
    } else {
      mis->itemWidth = UINT(size.cx);
      // The 8 extra pixels are where DrawMenuTitle draws its 3-D lines under the text.
      mis->itemHeight = UINT(size.cy + ((t & 0x10) ? 8 : 0));
    }
  } else if (record->IsSeparator()) {
    mis->itemWidth = 3;
    mis->itemHeight = 3;
  } else {
    // The default item is measured in bold because the painters draw it bold through ODS_DEFAULT.
    bool bold = ::GetMenuDefaultItem(m_hMenu, FALSE, 0) == record->m_nID;
    std::string text = static_cast<LPCSTR>(record->m_szMenuText);
    // Every tab becomes "nnn", which reserves space between the label and the shortcut, and the
    // search resumes after the inserted text. "Open\tCtrl+O" is measured as "OpennnnCtrl+O".
    if (style != kOld)
      for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at + 3)) text.replace(at, 1, "nnn");
    ScopedFont font(menu_logfont(bold));
    HGDIOBJ old = dc->SelectObject(font.handle());
    CSize size = dc->GetTextExtent(text.c_str(), int(text.size()));
    dc->SelectObject(old);
    // The '&' is counted in the measure even though it is not drawn as a character. Menu-bar
    // widths take this off: 6 pixels in the XP styles, half a check width in the others.
    bool amp = text.find('&') != std::string::npos;
    int width;
    // Example with m_iconX 16, text 60 and menu height 20. The XP popup width is 16+60+10+6 = 92,
    // and the other styles give 60+32+2 = 94.
    if (style == kWinXP) width = bar ? (amp ? size.cx - 6 : size.cx) : m_iconX + size.cx + cymenu / 2 + 6;
    else width = bar ? (amp ? size.cx - check / 2 : size.cx) : size.cx + 2 * m_iconX + 2;
    int height;
    // Example with m_iconY 16 and menu height 19. XP gives 22 because 24 >= 19. Old gives max(19,
    // 20) = 20 and Icy gives max(19, 22) = 22.
    if (style == kOld) height = std::max(cymenu, m_iconY + 4);
    else if (style == kIcy) height = std::max(cymenu, m_iconY + 6);
    else height = m_iconY + 8 >= cymenu ? m_iconY + 6 : cymenu;
    mis->itemWidth = UINT(std::max(0, width));
    mis->itemHeight = UINT(std::max<int>(height, size.cy));
    // A system command takes the width of the first later item in m_MenuItemList that has a
    // command, not counting the list's last item. If that item is also a system command, the
    // recursion goes on further down.
    if (is_system_command(record->m_nID)) {
      // As wide as the next real command, as high as a menu line.
      INT_PTR n = m_MenuItemList.GetSize(), at = 0;
      while (at < n && GetRecord(at) != record) ++at;
      for (INT_PTR j = at + 1; j < n - 1; ++j) {
        if (!GetRecord(j)->m_nID) continue;
        MEASUREITEMSTRUCT next = *mis;
        next.itemID = GetRecord(j)->m_nID;
        next.itemData = reinterpret_cast<ULONG_PTR>(GetRecord(j));
        MeasureItemWith(&next, bar, style);
        mis->itemWidth = std::max(mis->itemWidth, next.itemWidth);
        break;
      }
      mis->itemHeight = UINT(cymenu);
    }
  }
  ::ReleaseDC(nullptr, screen);
}

// ---- Shared painting steps -----------------------------------------------------------------------

UINT CSkinMenu::PrepareItemState(LPDRAWITEMSTRUCT dis, BOOL bar, BOOL* keyboardMark) {
  // A bar item selected while no popup is open is only being pointed at, so it is painted as hot
  // instead. A disabled item asked to draw selected loses its selection unless m_bSelectDisable is
  // set.
  UINT state = dis->itemState;
  *keyboardMark = FALSE;
  if (bar && m_nOpenPopups == 0 && (state & ODS_SELECTED)) state = (state & ~UINT(ODS_SELECTED)) | ODS_HOTLIGHT;
  if ((state & ODS_GRAYED) && (state & ODS_SELECTED) && !m_bSelectDisable) {
    state &= ~UINT(ODS_SELECTED);
    // Reached again without the mouse moving: the keyboard got here.
    DWORD pos = ::GetMessagePos();
    // A matching position means the item was reached a second time without the cursor moving.
    // Storing the new position otherwise makes the next request at that same position count as a
    // keyboard visit.
    if (pos == g_dwMenuLastCursorPos) *keyboardMark = TRUE;
    else g_dwMenuLastCursorPos = pos;
  }
  return state;
}

// Returns false when the caller has nothing left to paint: either there is no record, or the item
// was a title that DrawTitle has already painted.
bool CSkinMenu::BeginItemPaint(LPDRAWITEMSTRUCT dis, BOOL bar, ItemPaint* paint) {
  paint->record = record_of(dis->itemData);
  if (!paint->record) return false;
  paint->state = PrepareItemState(dis, bar, &paint->keyboard);
  if (paint->record->IsSeparator() && paint->record->IsTitle()) {
    DrawTitle(dis, bar);
    return false;
  }
  paint->item = dis->rcItem;
  paint->separator = paint->record->IsSeparator();
  // Separators and bar items are drawn straight onto the item's DC.
  if (!bar && !paint->separator) paint->mem = std::make_unique<CSkinMemDC>(&dis->rcItem, dis->hDC);
  paint->dc = paint->mem ? static_cast<CDC*>(paint->mem.get()) : CDC::FromHandle(dis->hDC);
  return true;
}

// In the bar, only the centred label is drawn and the shortcut is dropped. In a popup, the label
// is left-aligned and the shortcut right-aligned, shortcutInset pixels from the right edge.
void CSkinMenu::DrawItemText(CDC* dc, CSkinMenuItemData* record, const CRect& rect, BOOL bar, COLORREF color,
                             HFONT font, int shortcutInset) {
  if (record->m_szMenuText.IsEmpty()) return;
  CString label, shortcut;
  split(record->m_szMenuText, &label, &shortcut);
  HGDIOBJ old = font ? dc->SelectObject(font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  CRect r = rect;
  if (bar) {
    dc->DrawText(label, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  } else {
    dc->DrawText(label, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!shortcut.IsEmpty()) {
      CRect s = rect;
      s.right -= shortcutInset;
      dc->DrawText(shortcut, &s, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
  }
  if (font) dc->SelectObject(old);
}

// Paints the 4 rightmost columns of an opened bar item, with i = 1 the rightmost. On deep screens,
// column i = 2 at row 5 is the bar colour darkened by 24, and every row from 8 on is darkened by
// 30*i. Otherwise only columns 3 and 4 from row 4 down take the button-shadow colour.
void CSkinMenu::DrawOpenBarShadow(CDC* dc, const CRect& item, COLORREF bar) {
  bool deep = deep_screen();
  for (int i = 1; i <= 4; ++i) {
    int x = item.right - i;
    for (int y = item.top; y < item.bottom; ++y) {
      int row = y - item.top;
      COLORREF c = bar;
      if (!deep) {
        if (i >= 3 && row >= 4) c = ::GetSysColor(COLOR_BTNSHADOW);
      } else if (row >= 4 && row <= 7) {
        c = DarkenColor(6 * i * (row - 3), bar);
      } else if (row >= 8) {
        c = DarkenColor(30 * i, bar);
      }
      dc->SetPixelV(x, y, c);
    }
  }
}

// Draws the first of these that applies: the checkmark image list, then the item's icon, then the
// menu's own check bitmaps or a system-command glyph.
void CSkinMenu::DrawXpIconColumn(CDC* dc, LPDRAWITEMSTRUCT dis, UINT state, const CRect& column,
                                 const XpColumnStyle& style) {
  CSkinMenuItemData* record = record_of(dis->itemData);
  bool selected = state & ODS_SELECTED, checked = state & ODS_CHECKED, disabled = state & ODS_DISABLED;
  bool icon = record->m_nMenuIconOffset != -1 && record->m_pMenuIcon;
  CRect box(column.left + 1, column.top + 1, column.right - 2, column.bottom - 1);
  auto draw_box = [&](bool lit) {
    dc->FillSolidRect(&box, lit ? style.box_selected : style.box_plain);
    frame(dc, box, style.pen);
  };
  // Image 1 of m_checkmaps is used when the item is selected and image 0 otherwise. The list is
  // used only for a checked item without an icon, and only while its counters allow it.
  if (checked && !icon && m_checkmaps && ((selected && m_selectcheck > 0) || m_unselectcheck > 0)) {
    m_checkmaps->Draw(dc, selected ? 1 : 0, CPoint(column.left + 3, column.top + 4), ILD_TRANSPARENT);
    return;
  }
  if (icon) {
    CSkinMenuIcons* set = record->m_pMenuIcon;
    int index = record->m_nMenuIconOffset;
    CSize size = set->GetIconSize();
    // The icon is centred in an m_iconX-wide slot that starts icon_left pixels into the column. An
    // icon wider than the slot starts at icon_left.
    CPoint at(column.left + style.icon_left + std::max(0, (m_iconX - int(size.cx)) / 2),
              column.top + (column.Height() - size.cy) / 2);
    if (checked) draw_box(selected);
    // A disabled icon uses the grey image under XP blending and a mono silhouette otherwise. A
    // selected, unchecked icon is drawn raised: a shadow at +1,+1 under the icon at -1,-1.
    if (disabled) {
      if (m_bEnableXpBlending) draw_image(dc, set, index + 2, at);
      else draw_icon_state(dc, set, index, at, DSS_MONO, dc->GetNearestColor(style.disabled_mono));
    } else if (selected) {
      if (checked) {
        draw_image(dc, set, index, at);
      } else {
        draw_icon_state(dc, set, index, CPoint(at.x + 1, at.y + 1), DSS_MONO, dc->GetNearestColor(style.shadow));
        draw_image(dc, set, index, CPoint(at.x - 1, at.y - 1));
      }
    } else {
      draw_image(dc, set, m_bEnableXpBlending ? index + 1 : index, at);
    }
    return;
  }
  // With no icon, the menu's own check bitmaps decide the box and the mark.
  Checkmarks marks = checkmarks_of(m_hMenu, record->m_nID);
  if (checked || marks.unchecked) draw_box(selected);
  if (checked) {
    CRect glyph = column;
    // With m_iconY 16 and a 22-pixel column, the vertical inflation is (16-22)/2+2 = -1, so the
    // glyph rect shrinks by one pixel top and bottom.
    glyph.InflateRect(2, (m_iconY - column.Height()) / 2 + 2);
    // With no checked bitmap the 'b' glyph is drawn. With both bitmaps the checked bitmap is drawn
    // in mono. With a checked bitmap alone the 'i' glyph is drawn.
    if (!marks.checked) DrawSpecialCharStyle(dc, &glyph, 'b', state);
    else if (marks.unchecked) draw_bitmap_centred(dc, marks.checked, column, DSS_MONO);
    else DrawSpecialCharStyle(dc, &glyph, 'i', state);
  } else if (marks.unchecked) {
    draw_bitmap_centred(dc, marks.unchecked, column, disabled ? DSS_DISABLED : 0);
  } else if (is_system_command(record->m_nID)) {
    DrawSpecial_WinXP(dc, &column, record->m_nID, state);
  }
}

// ---- The XP styles -------------------------------------------------------------------------------

void CSkinMenu::DrawItem_WinXP(LPDRAWITEMSTRUCT dis, BOOL bar) {
  // Paints one item in the WinXP look. It fills the background, adds the selection and frame, then
  // the text, and for popups finally the icon column.
  ItemPaint paint;
  if (!BeginItemPaint(dis, bar, &paint)) return;
  auto& [record, state, keyboard, item, separator, mem, dc] = paint;

  COLORREF bar_color = GetMenuBarColor(m_hMenu), window = ::GetSysColor(COLOR_WINDOW);
  COLORREF light = MixColor86(window, bar_color), column = MixColor86(bar_color, window);
  COLORREF selection = GetXpHighlightColor();
  COLORREF pen = ::GetSysColor(g_bMenuHighContrast ? COLOR_BTNTEXT : COLOR_HIGHLIGHT);
  if (!deep_screen()) column = ::GetSysColor(COLOR_BTNFACE);
  settle_shades(dc, &light, &column, window, bar_color, bar, state, &selection, bar_color);
  // The icon column is m_iconX + 8 pixels wide. In popups it gets its own shade, which becomes the
  // button-face colour on screens with 256 colours or fewer.
  CRect column_rect(item.left, item.top, item.left + m_iconX + 8, item.bottom);
  CRect selection_rect = item;
  if (bar) {
    dc->FillSolidRect(&item, light);
    // The 4 pixels freed on the right are where DrawOpenBarShadow paints.
    selection_rect.right -= 4;
  } else {
    dc->FillSolidRect(&column_rect, column);
    CRect rest(column_rect.right, item.top, item.right, item.bottom);
    dc->FillSolidRect(&rest, light);
  }
  CRect text_rect(column_rect.right + 4, item.top, item.right - 15, item.bottom);
  // ODS_SELECTED is added for inactive items as well, but selected excludes them. As a result they
  // get no highlight here, while DrawXpIconColumn still sees them as selected.
  if (state & (ODS_HOTLIGHT | ODS_INACTIVE)) state |= ODS_SELECTED;
  bool selected = (state & ODS_SELECTED) && !(state & ODS_INACTIVE);
  if (bar && selected) {
    // Only a selected bar item passes its rectangle to SetLastMenuRect.
    SetLastMenuRect(dis->hDC, &selection_rect);
    // Only an opened bar item, not a merely hot one, gets the darker frame and the shadow.
    if (!(state & ODS_HOTLIGHT)) {
      pen = g_bMenuHighContrast ? ::GetSysColor(COLOR_BTNTEXT) : DarkenColor(128, GetMenuBarColor(nullptr));
      DrawOpenBarShadow(dc, item, GetMenuBarColor(nullptr));
    }
  }
  // The separator is a one-pixel line across the middle, from the text start to the item's right
  // edge. The column has already been painted.
  if (separator) {
    int y = (text_rect.top + text_rect.bottom) / 2;
    dc->FillSolidRect(text_rect.left, y, item.right - text_rect.left, 1, ::GetSysColor(COLOR_GRAYTEXT));
    return;
  }
  // A disabled item reached by keyboard gets a frame on the light background instead of the
  // selection colour.
  if (selected || keyboard) {
    dc->FillSolidRect(&selection_rect, selected ? selection : light);
    frame(dc, selection_rect, pen);
  }
  ScopedFont font(menu_logfont(state & ODS_DEFAULT));
  COLORREF text;
  // Greyed items and inactive bar items use grey text. In high contrast, unselected popup text
  // uses the window-text colour.
  if ((state & ODS_GRAYED) || (bar && (state & ODS_INACTIVE))) text = ::GetSysColor(COLOR_GRAYTEXT);
  else if (!g_bMenuHighContrast || bar || selected) text = ::GetSysColor(COLOR_MENUTEXT);
  else text = ::GetSysColor(COLOR_WINDOWTEXT);
  DrawItemText(dc, record, bar ? selection_rect : text_rect, bar, text, font.handle(), 0);
  if (bar) return;
  // The icon sits 3 pixels into the column. On deep screens the checked box under a selected item
  // mixes the selection and highlight colours.
  XpColumnStyle style{3,
                      selection,
                      pen,
                      deep_screen() ? MixColor86(selection, ::GetSysColor(COLOR_HIGHLIGHT)) : selection,
                      MixColor86(column, ::GetSysColor(COLOR_HIGHLIGHT)),
                      DarkenColor(70, column),
                      ShadeColorBlue(selection)};
  DrawXpIconColumn(dc, dis, state, column_rect, style);
}

void CSkinMenu::DrawItem_XP_2003(LPDRAWITEMSTRUCT dis, BOOL bar) {
  ItemPaint paint;
  if (!BeginItemPaint(dis, bar, &paint)) return;
  auto& [record, state, keyboard, item, separator, mem, dc] = paint;

  // Member colours replace the defaults only when they are non-zero, so a member left at 0 keeps
  // the built-in colour.
  COLORREF base = DarkenColor(15, ::GetSysColor(COLOR_WINDOW));
  COLORREF menu = bar ? GetMenuBarColor(nullptr) : GetMenuColor(nullptr);
  COLORREF light = m_crMixedBackground ? m_crMixedBackground : MixColor86(base, menu);
  COLORREF selection = m_crSelectColor ? m_crSelectColor : GetXpHighlightColor();
  COLORREF pen = m_crSelectFrameColor ? m_crSelectFrameColor : ::GetSysColor(COLOR_HIGHLIGHT);
  COLORREF check_box = RGB(255, 192, 111), check_box_selected = RGB(254, 128, 62);
  COLORREF bar_color = m_crMenuBarColor ? m_crMenuBarColor : GetMenuBarColor2003();
  COLORREF column = RGB(236, 240, 241);
  // With a skin manager, each of the nine colours is passed to FilterColor before any of them is
  // used.
  if (m_pSkinManager)
    for (COLORREF* c : {&base, &menu, &light, &selection, &pen, &check_box, &check_box_selected, &bar_color, &column})
      m_pSkinManager->FilterColor(*c);
  if (g_bMenuHighContrast) pen = ::GetSysColor(COLOR_BTNTEXT);
  // Over the bar, light takes the bar's background (menu) and bar_color becomes the selection
  // colour of an opened item.
  settle_shades(dc, &light, &bar_color, base, menu, bar, state, &selection, menu);
  CRect selection_rect = item;
  CRect column_rect(item.left, item.top, item.left + m_iconX + 10, item.bottom);
  if (bar) {
    selection_rect.right -= 4;
    // A selected bar item is painted with a gradient on deep screens and flat otherwise. Other bar
    // items use the menu's background brush when it has one, with the brush origin reset so that a
    // pattern brush lines up with the DC.
    if (state & ODS_SELECTED) {
      if (deep_screen()) DrawGradient(dc, &selection_rect, light, bar_color, FALSE, TRUE);
      else dc->FillSolidRect(&selection_rect, light);
    } else {
      MENUINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIM_BACKGROUND;
      if (::GetMenuInfo(m_hMenu, &info) && info.hbrBack) {
        dc->SetBrushOrg(0, 0);
        ::FillRect(dc->m_hDC, &item, info.hbrBack);
      } else {
        dc->FillSolidRect(&item, light);
      }
    }
  } else {
    // Popups get the column, a two-pixel divider straddling the column's edge, and a near-white
    // area for the text.
    dc->FillSolidRect(&column_rect, column);
    dc->FillSolidRect(column_rect.right - 1, item.top, 2, item.Height(), RGB(211, 212, 214));
    dc->FillSolidRect(column_rect.right, item.top, item.right - column_rect.right, item.Height(), RGB(254, 254, 254));
  }
  CRect text_rect(column_rect.right + 4, item.top, item.right - 15, item.bottom);
  if (state & (ODS_HOTLIGHT | ODS_INACTIVE)) state |= ODS_SELECTED;
  bool selected = (state & ODS_SELECTED) && !(state & ODS_INACTIVE);
  if (bar && selected) {
    SetLastMenuRect(dis->hDC, &selection_rect);
    if (!(state & ODS_HOTLIGHT)) {
      // The pixel just right of the item is sampled so the shadow blends with what is there.
      // CLR_INVALID, returned for example outside the clip region, falls back to the bar colour.
      COLORREF under = dc->GetPixel(item.right, item.top);
      if (under == CLR_INVALID) under = bar_color;
      pen = g_bMenuHighContrast ? ::GetSysColor(COLOR_BTNTEXT) : DarkenColor(128, GetMenuBarColor(nullptr));
      DrawOpenBarShadow(dc, item, under);
    }
  }
  if (separator) {
    int y = (text_rect.top + text_rect.bottom) / 2;
    dc->FillSolidRect(text_rect.left, y, item.right - text_rect.left, 1, RGB(203, 203, 203));
    return;
  }
  // A selected popup item is filled flat with the selection colour. A selected bar item gets a
  // gradient from base on deep screens.
  if (selected) {
    if (!bar) dc->FillSolidRect(&selection_rect, selection);
    else if (deep_screen()) DrawGradient(dc, &selection_rect, base, selection, FALSE, TRUE);
    else dc->FillSolidRect(&selection_rect, base);
  } else if (keyboard) {
    dc->FillSolidRect(&selection_rect, light);
  }
  if (selected || keyboard) frame(dc, selection_rect, pen);
  COLORREF text;
  // On shallow screens, a greyed bar item is drawn in base. White text is used only while
  // ODS_SELECTED is set.
  if ((state & ODS_GRAYED) || (bar && (state & ODS_INACTIVE)))
    text = (bar && !deep_screen()) ? base : ::GetSysColor(COLOR_GRAYTEXT);
  else if (!g_bMenuHighContrast && (bar || selected))
    text = (state & ODS_SELECTED) ? RGB(255, 255, 255) : (m_crTextColor ? m_crTextColor : RGB(0, 0, 0));
  else text = ::GetSysColor(COLOR_WINDOWTEXT);
  // The skin's "MenuTextFont" when it has one, else the font selected in
  // the item's DC: popup items are painted off-screen, in a DC of their own
  // that starts with the stock font.
  HFONT font = m_pSkinManager ? m_pSkinManager->GetFont("MenuTextFont") : nullptr;
  if (!font) font = static_cast<HFONT>(::GetCurrentObject(dis->hDC, OBJ_FONT));
  CRect label_rect = text_rect;
  // The label is shifted 5 pixels right of the text area.
  label_rect.OffsetRect(5, 0);
  DrawItemText(dc, record, bar ? selection_rect : label_rect, bar, text, font, 0);
  if (bar) return;
  // The icon sits 5 pixels into the column, with the fixed orange check boxes, possibly changed by
  // FilterColor.
  XpColumnStyle style{5,          selection, pen, check_box_selected, check_box, DarkenColor(70, bar_color),
                      ShadeColorBlue(selection)};
  DrawXpIconColumn(dc, dis, state, column_rect, style);
}

// ---- The classic styles --------------------------------------------------------------------------

void CSkinMenu::DrawItem_OldStyle(LPDRAWITEMSTRUCT dis, BOOL bar) { DrawOldOrIcyItem(dis, bar, FALSE); }
void CSkinMenu::DrawItem_Icy(LPDRAWITEMSTRUCT dis, BOOL bar) { DrawOldOrIcyItem(dis, bar, TRUE); }

// Paints the classic look, and with icy set the look whose shades and gradients derive from the
// menu colour.
void CSkinMenu::DrawOldOrIcyItem(LPDRAWITEMSTRUCT dis, BOOL bar, BOOL icy) {
  ItemPaint paint;
  if (!BeginItemPaint(dis, bar, &paint)) return;
  auto& [record, state, keyboard, item, separator, mem, dc] = paint;
  const bool hc = g_bMenuHighContrast;

  COLORREF menu = GetMenuColor(nullptr);
  COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF background = bar ? GetMenuBarColor(nullptr) : (icy ? menu : ::GetSysColor(COLOR_MENU));
  COLORREF dark = shadow, light = highlight, darker = 0, grey = ::GetSysColor(COLOR_GRAYTEXT);
  // The icy edges are the menu colour darkened and lightened by 60. In high contrast, both edges
  // take the button-text colour.
  if (icy) {
    dark = DarkenColor(60, menu);
    light = LightenColor(60, menu);
    darker = DarkenColor(100, menu);
    grey = hc ? shadow : dc->GetNearestColor(DarkenColor(70, dark));
    if (hc) dark = light = ::GetSysColor(COLOR_BTNTEXT);
  }
  bool selected = state & ODS_SELECTED, hot = state & ODS_HOTLIGHT, inactive = state & ODS_INACTIVE;
  bool checked = state & ODS_CHECKED, grayed = state & ODS_GRAYED;

  // Bar rects: icy shrinks both rects by one and moves the frame down one pixel. Classic narrows
  // both by 2 and moves the selection by (1, -1).
  CRect selection_rect = item, frame_rect = item;
  if (bar) {
    if (icy) {
      selection_rect.right -= 1;
      selection_rect.bottom -= 1;
      frame_rect = selection_rect;
      frame_rect.OffsetRect(0, 1);
    } else {
      selection_rect.right -= 2;
      selection_rect.OffsetRect(1, -1);
      frame_rect.right -= 2;
    }
    if (selected || hot) SetLastMenuRect(dis->hDC, &selection_rect);
  }
  // Separators are an etched line, inset one pixel at the sides in icy and starting one pixel down
  // in classic.
  if (separator) {
    CRect line = item;
    if (icy) {
      dc->FillSolidRect(&item, light);
      line.DeflateRect(1, 0);
    } else {
      dc->FillSolidRect(&item, background);
      line.top += 1;
    }
    dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    return;
  }

  // Background.
  if (!icy) {
    dc->FillSolidRect(&item, background);
  } else if (bar) {
    CRect r = item;
    r.InflateRect(1, 0, 1, 1);
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    // Icy bar items get a plain fill in high contrast, when inactive, or when neither hot nor
    // selected, using the menu's brush if it has one. Otherwise they get a gradient between the
    // menu colour lightened and darkened by 30.
    if (hc || inactive || !(hot || selected)) {
      if (!hc && ::GetMenuInfo(m_hMenu, &info) && info.hbrBack) ::FillRect(dc->m_hDC, &r, info.hbrBack);
      else dc->FillSolidRect(&r, background);
    } else {
      DrawGradient(dc, &r, LightenColor(30, menu), DarkenColor(30, menu), FALSE, FALSE);
    }
  } else if (hc) {
    dc->FillSolidRect(&item, background);
  } else {
    DrawGradient(dc, &item, LightenColor(30, menu), DarkenColor(30, menu), FALSE, FALSE);
  }

  bool icon = record->m_nMenuIconOffset != -1 && record->m_pMenuIcon;
  bool check_image = checked && !icon && m_checkmaps && ((selected && m_selectcheck > 0) || m_unselectcheck > 0);
  // An opened bar item looks pressed (dark top-left edge), and a hot one looks raised. In popups
  // the highlight skips the icon area whenever there is an icon, a check image or a check mark.
  if (selected) {
    if (bar) {
      dc->Draw3dRect(&frame_rect, dark, light);
    } else {
      CRect lit = item;
      if (icon || check_image || checked) lit.left += m_iconX + 6;
      if (!icy) dc->FillSolidRect(&lit, ::GetSysColor(COLOR_HIGHLIGHT));
      else if (hc) dc->FillSolidRect(&lit, ::GetSysColor(COLOR_HIGHLIGHT));
      else DrawGradient(dc, &lit, LightenColor(30, ::GetSysColor(COLOR_HIGHLIGHT)),
                        DarkenColor(30, ::GetSysColor(COLOR_HIGHLIGHT)), FALSE, FALSE);
      if (icy) dc->Draw3dRect(&lit, dark, light);
    }
  } else if (hot && !inactive && bar) {
    dc->Draw3dRect(&frame_rect, light, dark);
  }
  // Marks the disabled item that the keyboard reached.
  if (keyboard) dc->DrawFocusRect(&item);

  // The icon box.
  if (!bar) {
    // The box is m_iconX x m_iconY, 3 pixels from the left and centred vertically. It is grown by
    // 2 only after the check image is drawn, to make room for the frames.
    CRect box(item.left + 3, item.top + (item.Height() - m_iconY) / 2, item.left + 3 + m_iconX,
              item.top + (item.Height() - m_iconY) / 2 + m_iconY);
    if (check_image) m_checkmaps->Draw(dc, selected ? 1 : 0, box.TopLeft(), ILD_TRANSPARENT);
    box.InflateRect(2, 2);
    if (icon) {
      bool icon_selected = selected && !grayed;
      // Frames appear only under IsNewShell: sunken for a checked icon, raised for a selected one.
      if (IsNewShell()) {
        if (checked) dc->Draw3dRect(&box, dark, light);
        else if (icon_selected) dc->Draw3dRect(&box, light, dark);
      }
      CSkinMenuIcons* set = record->m_pMenuIcon;
      CSize size = set->GetIconSize();
      CPoint at(item.left + 3 + std::max(0, (m_iconX - int(size.cx)) / 2), item.top + (item.Height() - size.cy) / 2);
      // A disabled icon is drawn as a grey silhouette in icy and with the DSS_DISABLED effect in
      // classic.
      if (!(state & ODS_DISABLED)) draw_image(dc, set, record->m_nMenuIconOffset, at);
      else if (icy) draw_icon_state(dc, set, record->m_nMenuIconOffset, at, DSS_MONO, grey);
      else draw_icon_state(dc, set, record->m_nMenuIconOffset, at, DSS_DISABLED, 0);
    } else if (!check_image) {
      Checkmarks marks = checkmarks_of(m_hMenu, record->m_nID);
      // Without an icon or check image the menu's check bitmaps are used. Draw3DCheckmark draws
      // nothing for an unchecked item that has no unchecked bitmap.
      Draw3DCheckmark(dc, box, marks.checked, marks.unchecked, state);
    }
    // The system-command glyph is drawn over the box only when an icon or a check image is already
    // there.
    if ((icon || check_image) && is_system_command(record->m_nID)) DrawSpecial_OldStyle(dc, &box, record->m_nID, state);
  }

  // Text.
  ScopedFont font(menu_logfont(state & ODS_DEFAULT));
  CRect text_rect;
  COLORREF color = ::GetSysColor(COLOR_MENUTEXT);
  // Bar text moves one pixel left, and when pressed one down and one right. Inactive bar text is
  // greyed.
  if (bar) {
    text_rect = selection_rect;
    text_rect.OffsetRect(-1, 0);
    if (selected) text_rect.OffsetRect(1, 1);
    if (inactive) color = icy ? darker : ::GetSysColor(COLOR_GRAYTEXT);
  } else {
    // Popup text starts m_iconX + 12 pixels in and one pixel up. Its shortcut stays m_iconX pixels
    // from the right edge.
    text_rect = CRect(item.left + m_iconX + 12, item.top, item.right, item.bottom);
    text_rect.OffsetRect(0, -1);
    if (selected) color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  int inset = bar ? 0 : m_iconX;
  // Greyed and selected text is drawn in the background colour. Icy greyed text is drawn in grey.
  // Classic greyed text is embossed: a highlight copy at +1,+1 under the grey text.
  if (grayed && selected) {
    DrawItemText(dc, record, text_rect, bar, background, font.handle(), inset);
  } else if (grayed && icy) {
    DrawItemText(dc, record, text_rect, bar, grey, font.handle(), inset);
  } else if (grayed) {
    CRect embossed = text_rect;
    embossed.OffsetRect(1, 1);
    DrawItemText(dc, record, embossed, bar, ::GetSysColor(COLOR_BTNHIGHLIGHT), font.handle(), inset);
    DrawItemText(dc, record, text_rect, bar, ::GetSysColor(COLOR_GRAYTEXT), font.handle(), inset);
  } else {
    DrawItemText(dc, record, text_rect, bar, color, font.handle(), inset);
  }
}

// Only the menu bar has its own look. Popups are painted exactly like the classic style, and bar
// items are drawn straight onto the DC with a flat fill and centred text.
void CSkinMenu::DrawItem_SpecialStyle(LPDRAWITEMSTRUCT dis, BOOL bar) {
  if (!bar) {
    DrawItem_OldStyle(dis, bar);
    return;
  }
  CSkinMenuItemData* record = record_of(dis->itemData);
  if (!record) return;
  BOOL keyboard = FALSE;
  UINT state = PrepareItemState(dis, bar, &keyboard);
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect item(dis->rcItem);
  bool lit = state & (ODS_SELECTED | ODS_HOTLIGHT);
  if (lit) SetLastMenuRect(dis->hDC, &item);
  dc->FillSolidRect(&item, lit ? ::GetSysColor(COLOR_HIGHLIGHT) : GetMenuBarColor(nullptr));
  ScopedFont font(menu_logfont(false));
  HGDIOBJ old = dc->SelectObject(font.handle());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor((state & ODS_GRAYED) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  dc->DrawText(record->m_szMenuText, &item, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(old);
}

// ---- The title -----------------------------------------------------------------------------------

void CSkinMenu::DrawMenuTitle(LPDRAWITEMSTRUCT dis, BOOL) {
  // Paints a title item using its flags for layout, background, frame, alignment and 3-D lines.
  CSkinMenuItemData* record = record_of(dis->itemData);
  if (!record) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect r(dis->rcItem);
  UINT t = record->m_nTitleFlags;
  bool vertical = t & 0x02;
  COLORREF light = MixColor86(::GetSysColor(COLOR_WINDOW), GetMenuColor(nullptr));
  COLORREF caption = ::GetSysColor(COLOR_ACTIVECAPTION);
  CSize text = title_extent(dc, record->m_szMenuText);
  LOGFONT lf = m_MenuTitleFont;
  lf.lfEscapement = lf.lfOrientation = vertical ? 900 : 0;
  ScopedFont font(lf);
  CPoint origin;
  // A vertical title's rect is stretched to the clip box's height, widened by a check width, and
  // its text starts near the bottom, because an escapement of 900 writes upward.
  if (vertical) {
    CRect clip;
    dc->GetClipBox(&clip);
    r.top = clip.top;
    r.bottom = clip.bottom;
    r.right += ::GetSystemMetrics(SM_CXMENUCHECK);
    origin = CPoint(r.left + 2, r.bottom - 4);
  } else {
    origin = CPoint(r.left + 2, r.top);
  }
  if (t & 0x04) {
    if (vertical) DrawGradient(dc, &r, light, caption, FALSE, FALSE);
    else DrawGradient(dc, &r, caption, light, TRUE, FALSE);
  } else if (t & 0x20) {
    CRect round = r;
    if (vertical) {
      round.right = round.left + text.cy + 4;
      origin.y -= 2;
    } else {
      // A rounded horizontal title indents its text by at most 10 pixels. A width of 100 and text
      // 60 wide give 10; a width of 70 gives 5.
      origin.x += std::min(10, int((r.Width() - text.cx) / 2));
    }
    CBrush brush(caption);
    CBrush* old_brush = dc->SelectObject(&brush);
    HGDIOBJ old_pen = dc->SelectObject(::GetStockObject(WHITE_PEN));
    dc->RoundRect(&round, CPoint(10, 10));
    dc->SelectObject(old_pen);
    dc->SelectObject(old_brush);
  } else {
    dc->FillSolidRect(&r, caption);
  }
  if (t & 0x08) dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  // Centring overrides the start point. A width of 200 and text 80 wide put the text 60 pixels in;
  // vertically, the text starts that far above the bottom.
  if (t & 0x40) {
    if (vertical) origin.y = r.bottom - (r.Height() - text.cx) / 2;
    else origin.x = r.left + (r.Width() - text.cx) / 2;
  }
  HGDIOBJ old = dc->SelectObject(font.handle());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
  dc->TextOut(origin.x, origin.y, record->m_szMenuText);
  dc->SelectObject(old);
  // Vertical titles get the lines beside the text. Horizontal ones get them in the 8 extra pixels
  // that measuring added below the text.
  if (t & 0x10) {
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    if (vertical) {
      dc->Draw3dRect(CRect(r.left + 20, r.top + 5, r.left + 22, r.bottom - 5), shadow, highlight);
      dc->Draw3dRect(CRect(r.left + 23, r.top + 15, r.left + 25, r.bottom - 15), shadow, highlight);
    } else {
      dc->Draw3dRect(CRect(r.left + 2, r.bottom - 7, r.right - 2, r.bottom - 5), highlight, shadow);
      dc->Draw3dRect(CRect(r.left + 12, r.bottom - 4, r.right - 12, r.bottom - 2), shadow, highlight);
    }
  }
}

// ---- Glyphs --------------------------------------------------------------------------------------

void CSkinMenu::DrawSpecialChar(CDC* dc, LPCRECT rect, char ch, BOOL bold) {
  // The rect is grown by 2 and the font's character height is set to its full height. The caller
  // chooses the text colour.
  CRect r(rect);
  r.InflateRect(2, 2);
  LOGFONT lf{};
  lf.lfHeight = -r.Height();
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Marlett");
  ScopedFont font(lf);
  HGDIOBJ old = dc->SelectObject(font.handle());
  dc->SetBkMode(TRANSPARENT);
  // Without DT_VCENTER the glyph is top-aligned in the rect and centred only horizontally.
  dc->DrawText(&ch, 1, &r, DT_CENTER | DT_SINGLELINE);
  dc->SelectObject(old);
}

void CSkinMenu::DrawSpecialCharStyle(CDC* dc, LPCRECT rect, char ch, DWORD state) {
  // Greyed or inactive items use grey. All others use menu text, even when selected.
  dc->SetTextColor(::GetSysColor((state & (ODS_GRAYED | ODS_INACTIVE)) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  DrawSpecialChar(dc, rect, ch, state & ODS_DEFAULT);
}

void CSkinMenu::DrawSpecial_OldStyle(CDC* dc, LPCRECT rect, UINT id, DWORD state) {
  char ch = system_glyph(id);
  if (!ch) return;
  // Unlike DrawSpecialCharStyle, a selected item's glyph takes the highlight-text colour.
  int color = (state & (ODS_GRAYED | ODS_INACTIVE)) ? COLOR_GRAYTEXT
              : (state & ODS_SELECTED)              ? COLOR_HIGHLIGHTTEXT
                                                    : COLOR_MENUTEXT;
  dc->SetTextColor(::GetSysColor(color));
  DrawSpecialChar(dc, rect, ch, state & ODS_DEFAULT);
}

void CSkinMenu::DrawSpecial_WinXP(CDC* dc, LPCRECT rect, UINT id, DWORD state) {
  char ch = system_glyph(id);
  if (!ch) return;
  CRect r(rect);
  // The rect is re-centred to m_iconY rows, so the glyph's size follows the icon height and not
  // the item height.
  int centre = (r.top + r.bottom) / 2;
  r.top = centre - m_iconY / 2;
  r.bottom = r.top + m_iconY;
  BOOL bold = state & ODS_DEFAULT;
  if (state & (ODS_GRAYED | ODS_INACTIVE)) {
    dc->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    DrawSpecialChar(dc, &r, ch, bold);
  } else if (state & ODS_SELECTED) {
    CRect shade = r;
    shade.OffsetRect(1, 1);
    dc->SetTextColor(ShadeColorBlue(GetXpHighlightColor()));
    DrawSpecialChar(dc, &shade, ch, bold);
    r.OffsetRect(-1, -1);
    dc->SetTextColor(::GetSysColor(COLOR_MENUTEXT));
    DrawSpecialChar(dc, &r, ch, bold);
  } else {
    dc->SetTextColor(::GetSysColor(COLOR_MENUTEXT));
    DrawSpecialChar(dc, &r, ch, bold);
  }
}

BOOL CSkinMenu::Draw3DCheckmark(CDC* dc, CRect box, HBITMAP checked, HBITMAP unchecked, DWORD state) {
  // Returns FALSE without drawing for an unchecked item that has no unchecked bitmap.
  if (!(state & ODS_CHECKED) && !unchecked) return FALSE;
  if (IsNewShell()) {
    CRect edge = box;
    edge.DeflateRect(1, 1);
    dc->DrawEdge(&edge, BDR_SUNKENOUTER, BF_RECT);
  }
  box.InflateRect(1, 1);
  if (state & ODS_CHECKED) {
    // Both bitmaps give the checked bitmap in mono. A checked bitmap alone gives the 'i' glyph. No
    // bitmap gives the 'b' glyph moved (1, 2).
    if (checked && unchecked) {
      draw_bitmap_centred(dc, checked, box, DSS_MONO);
    } else if (checked) {
      DrawSpecialCharStyle(dc, &box, 'i', state);
    } else {
      CRect moved = box;
      moved.OffsetRect(1, 2);
      DrawSpecialCharStyle(dc, &moved, 'b', state);
    }
  } else {
    draw_bitmap_centred(dc, unchecked, box, (state & ODS_DISABLED) ? DSS_DISABLED : 0);
  }
  return TRUE;
}

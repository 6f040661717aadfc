/*
 * Reads a list box section. Only the item image can fail it; that image is loaded into a local, so
 * a failure returns FALSE with the members untouched. Everything else is then read straight into
 * the members.
 */
#include "Paneline/list_box_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CListBoxSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage item;
  if (!reader.Image("ItemImage", item, transparent)) return FALSE;
  m_clrTransparent = transparent;
  m_imgItem.Destroy();
  m_imgItem.Attach(item.Detach());
  // Size is given the image just taken over, so this read has to come after the Attach.
  m_nItemBorder = reader.Size("ItemBorder", 0, m_imgItem);
  m_nLeftMargin = reader.Coordinate("LeftMargin", 0);
  m_bShowFocusRect = reader.Bool("ShowFocusRect", manager.GetDefaultShowFocus());
  m_clrBorder = reader.FilteredColor("BorderColor", manager.GetDefaultBorderColor());
  m_clrHotBorder = reader.FilteredColor("HotBorderColor", manager.GetDefaultHotBorderColor());
  m_clrDisabledBorder = reader.FilteredColor("DisabledBorderColor", manager.GetDefaultDisabledBorderColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  m_clrHotText = reader.FilteredColor("HotTextColor", manager.GetDefaultHotTextColor());
  // This key's odd name is the one skin files use for a list box's item background.
  m_clrItemBg = reader.FilteredColor("ItemTextColorItemBgColor", ::GetSysColor(COLOR_WINDOW));
  // Even rows fall back to the item background colour read just before, so both alternating rows
  // match unless this key is given.
  m_clrEvenItemBg = reader.FilteredColor("EvenItemBgColor", m_clrItemBg);
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

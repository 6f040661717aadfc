/*
 * Reads a report list's section. The required row image goes through a local first. Once it is in
 * place, every other key is read straight into the members, including three optional images whose
 * results are not checked.
 */
#include "Paneline/list_ctrl_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CListCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);

  // The row image is the one key that can fail the section; it is read
  // aside, so that a failure leaves a description in use as it was.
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
  m_clrItemBg = reader.FilteredColor("ItemBgColor", GetSysColor(COLOR_WINDOW));
  // Falls back to the row colour just read, so the alternating rows look the same unless this key
  // is given.
  m_clrEvenItemBg = reader.FilteredColor("EvenItemBgColor", m_clrItemBg);
  // The result is not checked, so a missing or failing image does not fail the section; these
  // reads use m_clrTransparent, which was set above from this section.
  reader.Image("ItemBgImage", m_imgItemBg, m_clrTransparent);
  reader.Image("EvenItemBgImage", m_imgEvenItemBg, m_clrTransparent);
  reader.Font("Font", m_font, manager.GetDefaultFont());
  reader.Image("ItemLine", m_imgItemLine, m_clrTransparent);
  m_bLoaded = TRUE;
  return TRUE;
}

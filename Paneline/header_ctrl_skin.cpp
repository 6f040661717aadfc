#include "Paneline/header_ctrl_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CHeaderCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);

  // The section has no colour key of its own: both images keep the skin
  // file's. They are read aside, so that a failure leaves a description in
  // use as it was.
  COLORREF transparent = manager.GetDefaultTransColor();
  CImage item, arrow;
  if (!reader.Image("ItemImage", item, transparent)) return FALSE;
  if (!reader.Image("ArrowImage", arrow, transparent)) return FALSE;

  m_imgItem.Destroy();
  m_imgItem.Attach(item.Detach());
  m_imgArrow.Destroy();
  m_imgArrow.Attach(arrow.Detach());
  m_nItemBorder = reader.Size("ItemBorder", 0, m_imgItem);
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

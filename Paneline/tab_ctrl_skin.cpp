#include "Paneline/tab_ctrl_skin.h"

#include <algorithm>

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CTabCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  // Both images are read aside, so that a failure leaves a description in use as it was.
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage top, body;
  if (!reader.Image("TopImage", top, transparent)) return FALSE;
  if (!reader.Image("BodyImage", body, transparent)) return FALSE;

  m_clrTransparent = transparent;
  m_imgTop.Destroy();
  m_imgTop.Attach(top.Detach());
  m_imgBody.Destroy();
  m_imgBody.Attach(body.Detach());
  m_nTopBorder = reader.Size("TopBorder", 0, m_imgTop);
  m_nBodyBorder = reader.Size("BodyBorder", 0, m_imgBody);
  // A negative space would widen tabs over their neighbours.
  m_nTabSpace = std::max(0, reader.Coordinate("TabSpace", 0));
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bSameSize = reader.TrueOnly("SameSize");
  m_clrHotText = reader.FilteredColor("HotTextColor", manager.GetDefaultTextColor());
  m_bLoaded = TRUE;
  return TRUE;
}

#include "Paneline/combo_box_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

// Reads a combo box section. The optional button face and the required arrow image are loaded into
// locals first, so a failing image returns FALSE before any member changes. The colours, font and
// border shape are then read straight into the members, and none of these reads can fail the
// section.
BOOL CComboBoxSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage face, arrow;
  // The face is optional: when "BackgroundImage" has no value, nothing is loaded for it.
  BOOL hasFace = !reader.String("BackgroundImage").IsEmpty();
  if (hasFace && !reader.Image("BackgroundImage", face, transparent)) return FALSE;
  if (!reader.Image("Image", arrow, transparent)) return FALSE;
  m_clrTransparent = transparent;
  // Destroy runs whether or not a face was named, so a section without one also clears a face kept
  // from an earlier load.
  m_imgBackground.Destroy();
  if (hasFace) m_imgBackground.Attach(face.Detach());
  m_imgArrow.Destroy();
  m_imgArrow.Attach(arrow.Detach());
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrBorder = reader.FilteredColor("BorderColor", manager.GetDefaultBorderColor());
  m_clrHotBorder = reader.FilteredColor("HotBorderColor", manager.GetDefaultHotBorderColor());
  m_clrDisabledBorder = reader.FilteredColor("DisabledBorderColor", manager.GetDefaultDisabledBorderColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  m_clrDisabledText = reader.FilteredColor("DisabledTextColor", manager.GetDefaultDisabledTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bRoundBorder = reader.TrueOnly("RoundBorder");
  m_bLoaded = TRUE;
  return TRUE;
}

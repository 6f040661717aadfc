/*
 * Loads a check box's or radio button's look, changing nothing unless its single band image loads
 * first.
 */
#include "Paneline/state_box_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CStateBoxSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage image;
  // Loaded into a local first, so a failure leaves m_image and every other field as they were.
  if (!reader.Image("Image", image, transparent)) return FALSE;
  m_clrTransparent = transparent;
  m_image.Destroy();
  m_image.Attach(image.Detach());
  m_bShowFocusRect = reader.Bool("ShowFocusRect", manager.GetDefaultShowFocus());
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  // The fall-back is the [Default] text colour, not its disabled text colour.
  m_clrDisabledText = reader.FilteredColor("DisabledTextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

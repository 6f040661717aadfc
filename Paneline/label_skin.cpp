/*
 * Reads a label's background, text colour and font straight into its members, each with a manager
 * default, so Load always returns TRUE.
 */
#include "Paneline/label_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CLabelSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

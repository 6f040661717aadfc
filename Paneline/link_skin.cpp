/*
 * Reads a hyperlink's section into its members. The colours fall back to the class's blue and red
 * constants and the normal font to the manager's, so Load always returns TRUE.
 */
#include "Paneline/link_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CLinkSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrNormal = reader.FilteredColor("NormalColor", kNormalColor);
  m_clrHovered = reader.FilteredColor("HoveredColor", kHoveredColor);
  reader.Font("Font", m_font, manager.GetDefaultFont());
  // The hovered font falls back to the stock GUI font, not to the normal font.
  reader.Font("HoveredFont", m_fontHovered, CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  m_bLoaded = TRUE;
  return TRUE;
}

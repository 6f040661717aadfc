/*
 * Reads an edit's section straight into its members. Each key falls back to a manager or system
 * value, so every path sets the loaded flag and returns TRUE.
 */
#include "Paneline/edit_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CEditSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrBorder = reader.FilteredColor("BorderColor", manager.GetDefaultBorderColor());
  m_clrHotBorder = reader.FilteredColor("HotBorderColor", manager.GetDefaultHotBorderColor());
  m_clrDisabledBorder = reader.FilteredColor("DisabledBorderColor", manager.GetDefaultDisabledBorderColor());
  m_clrTextBg = reader.FilteredColor("TextBgColor", ::GetSysColor(COLOR_WINDOW));
  // This read must come after m_clrTextBg, because that result is its fall-back; a section that
  // gives only TextBgColor gets the same colour when disabled.
  m_clrDisabledTextBg = reader.FilteredColor("DisabledTextBgColor", m_clrTextBg);
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  m_clrDisabledText = reader.FilteredColor("DisabledTextColor", manager.GetDefaultDisabledTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bRoundBorder = reader.TrueOnly("RoundBorder");
  // Missing means rounded; once given, only the exact "True" rounds.
  m_bRightRoundBorder = reader.String("RightRoundBorder").IsEmpty() || reader.TrueOnly("RightRoundBorder");
  m_bLoaded = TRUE;
  return TRUE;
}

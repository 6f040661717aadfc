/*
 * Loads a tree control's look; nothing here can fail, and each optional image is either replaced
 * by its new load or left empty.
 */
#include "Paneline/tree_ctrl_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

namespace {

// An optional image: the old one goes, and a new one only when it loads.
void LoadOptionalImage(const CSkinSectionReader& reader, LPCSTR key, CImage& image, COLORREF keep) {
  // The old image goes before the load is tried, so a section without the key clears the previous
  // skin's picture rather than keeping it.
  image.Destroy();
  CImage loaded;
  if (reader.Image(key, loaded, keep)) image.Attach(loaded.Detach());
}

}  // namespace

BOOL CTreeCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  // Read first because both optional images are loaded against this colour key.
  m_clrTransparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  m_clrBorder = reader.FilteredColor("BorderColor", manager.GetDefaultBorderColor());
  m_clrHotBorder = reader.FilteredColor("HotBorderColor", manager.GetDefaultHotBorderColor());
  m_clrDisabledBorder = reader.FilteredColor("DisabledBorderColor", manager.GetDefaultDisabledBorderColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_clrTreeBg = reader.FilteredColor("TreeBgColor", manager.GetDefaultBgColor());
  LoadOptionalImage(reader, "TreeBgImage", m_imgTreeBg, m_clrTransparent);
  // Black unless given: the skin's default text colour does not apply here.
  m_clrText = reader.FilteredColor("TextColor", RGB(0, 0, 0));
  m_clrSelectedItemBg = reader.FilteredColor("SelectedItemBgColor", manager.GetDefaultBgColor());
  LoadOptionalImage(reader, "SelectedItemBgImage", m_imgSelectedItemBg, m_clrTransparent);
  // FontSelected falls back to the default font, not to the Font just read.
  reader.Font("FontSelected", m_fontSelected, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

/*
 * Copies and loads a slider's look. Assignment frees each of the target's images before
 * duplicating the source's through CopySkinImage, so each description holds its own bitmaps. Load
 * reads both images into locals and changes no field until both have loaded.
 */
#include "Paneline/slider_ctrl_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"
#include "Paneline/skin_section_reader.h"

// Starts from an empty base, so the assignment below finds empty images to replace.
CSliderCtrlSkin::CSliderCtrlSkin(const CSliderCtrlSkin& other) : CBaseSkin() { *this = other; }

CSliderCtrlSkin& CSliderCtrlSkin::operator=(const CSliderCtrlSkin& other) {
  // Without this return, Destroy would free the very image about to be copied.
  if (this == &other) return *this;
  m_bLoaded = other.m_bLoaded;
  m_clrTransparent = other.m_clrTransparent;
  m_imgChannel.Destroy();
  CopySkinImage(const_cast<CImage*>(&other.m_imgChannel), &m_imgChannel);
  m_imgThumb.Destroy();
  CopySkinImage(const_cast<CImage*>(&other.m_imgThumb), &m_imgThumb);
  m_nChannelBorder = other.m_nChannelBorder;
  m_bShowFocusRect = other.m_bShowFocusRect;
  m_clrBackground = other.m_clrBackground;
  return *this;
}

BOOL CSliderCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage channel, thumb;
  if (!reader.Image("ChannelImage", channel, transparent)) return FALSE;
  if (!reader.Image("ThumbImage", thumb, transparent)) return FALSE;
  m_clrTransparent = transparent;
  m_imgChannel.Destroy();
  m_imgChannel.Attach(channel.Detach());
  m_imgThumb.Destroy();
  m_imgThumb.Attach(thumb.Detach());
  // Read after the attach because it is sized against the new channel image.
  m_nChannelBorder = reader.Size("ChannelBorder", 0, m_imgChannel);
  m_bShowFocusRect = reader.Bool("ShowFocusRect", manager.GetDefaultShowFocus());
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_bLoaded = TRUE;
  return TRUE;
}

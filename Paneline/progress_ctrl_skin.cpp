/*
 * Reads a progress-bar description from one section of a skin file. The skin manager's defaults
 * stand in for any colour or font the section leaves out.
 */
#include "Paneline/progress_ctrl_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CProgressCtrlSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage track, chunk;
  // Both images load into locals first, so a failure returns before any member changes and the
  // previous look stays whole.
  if (!reader.Image("TrackImage", track, transparent)) return FALSE;
  if (!reader.Image("ChunkImage", chunk, transparent)) return FALSE;
  m_clrTransparent = transparent;
  m_imgTrack.Destroy();
  m_imgTrack.Attach(track.Detach());
  m_imgChunk.Destroy();
  m_imgChunk.Attach(chunk.Detach());
  // The border is read only after the new track image is attached, because the reader is handed
  // that image.
  m_nTrackBorder = reader.Size("TrackBorder", 0, m_imgTrack);
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

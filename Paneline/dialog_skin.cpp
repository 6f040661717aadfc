/*
 * Reads a dialog's non-client look into a CDialogSkin. The four frame images, their corner widths
 * and the four box images are loaded and checked into locals first, and the members change only
 * after every check passes. The box and icon places, the caption settings and the caption colours
 * are then read straight into the members, and none of these reads can fail.
 */
#include "Paneline/dialog_skin.h"

#include <cstdint>
#include <utility>

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

namespace {

// Builds a point from two coordinate keys, with 0 as the fall-back for each.
CPoint ReadPoint(const CSkinSectionReader& reader, const char* x, const char* y) {
  return CPoint(reader.Coordinate(x, 0), reader.Coordinate(y, 0));
}

// Moves source's bitmap into target and frees whatever target held; Load calls it only once every
// image has loaded.
void Take(CImage& target, CImage& source) {
  target.Destroy();
  target.Attach(source.Detach());
}

// Corner widths that are negative or together wider than their image
// would make the frame's middle run backwards.
bool CornersFit(int left, int right, const CImage& image) {
  // The sum is taken in 64 bits, so two large widths cannot wrap round in int and slip past the
  // check. For example, left 10 and right 12 on a 20-wide image give 22 > 20, and the check fails.
  return left >= 0 && right >= 0 && int64_t(left) + right <= image.GetWidth();
}

}  // namespace

BOOL CDialogSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage top, bottom, left, right;
  // All four frame images are required; || stops at the first one that fails and leaves the rest
  // unread.
  if (!reader.Image("FrameTopImage", top, transparent) || !reader.Image("FrameBottomImage", bottom, transparent) ||
      !reader.Image("FrameLeftImage", left, transparent) || !reader.Image("FrameRightImage", right, transparent))
    return FALSE;
  int topLeft = reader.Int("FrameTopLeft", 0), topRight = reader.Int("FrameTopRight", 0);
  int bottomLeft = reader.Int("FrameBottomLeft", 0), bottomRight = reader.Int("FrameBottomRight", 0);
  // Only the top and bottom images carry left and right corners, so the side images get no such
  // check.
  if (!CornersFit(topLeft, topRight, top) || !CornersFit(bottomLeft, bottomRight, bottom)) return FALSE;
  BOOL maxKeepTop = reader.TrueOnly("FrameMaxKeepTop");
  CImage minBox, maxBox, restoreBox, closeBox;
  if (!reader.Image("MinBoxImage", minBox, transparent) || !reader.Image("MaxBoxImage1", maxBox, transparent) ||
      !reader.Image("MaxBoxImage2", restoreBox, transparent) || !reader.Image("CloseBoxImage", closeBox, transparent))
    return FALSE;

  m_clrTransparent = transparent;
  Take(m_imgFrameTop, top);
  Take(m_imgFrameBottom, bottom);
  Take(m_imgFrameLeft, left);
  Take(m_imgFrameRight, right);
  m_nTopLeft = topLeft;
  m_nTopRight = topRight;
  m_nBottomLeft = bottomLeft;
  m_nBottomRight = bottomRight;
  m_bMaxKeepTop = maxKeepTop;
  Take(m_imgMinBox, minBox);
  Take(m_imgMaxBox, maxBox);
  Take(m_imgRestoreBox, restoreBox);
  Take(m_imgCloseBox, closeBox);
  m_ptMinBox = ReadPoint(reader, "MinBoxOffsetX", "MinBoxOffsetY");
  m_ptMinBoxNoMax = ReadPoint(reader, "MinBoxNoMaxOffsetX", "MinBoxNoMaxOffsetY");
  m_ptMaxBox = ReadPoint(reader, "MaxBoxOffsetX", "MaxBoxOffsetY");
  m_ptCloseBox = ReadPoint(reader, "CloseBoxOffsetX", "CloseBoxOffsetY");
  m_bMinBoxShowInvalid = reader.Bool("MinBoxShowInvalid");
  m_bMaxBoxShowInvalid = reader.Bool("MaxBoxShowInvalid");
  m_ptIcon = ReadPoint(reader, "IconOffsetX", "IconOffsetY");
  m_bCaptionDraw = reader.Bool("CaptionDraw");
  m_ptCaption = ReadPoint(reader, "CaptionOffsetX", "CaptionOffsetY");
  // The caption font falls back to the stock GUI font, not to the manager's default.
  reader.Font("CaptionFont", m_fontCaption, CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  // Both caption colours fall back to the system's caption text colours.
  m_clrCaptionActive = reader.FilteredColor("CaptionActiveColor", ::GetSysColor(COLOR_CAPTIONTEXT));
  m_clrCaptionInactive = reader.FilteredColor("CaptionInactiveColor", ::GetSysColor(COLOR_INACTIVECAPTIONTEXT));
  m_bLoaded = TRUE;
  return TRUE;
}

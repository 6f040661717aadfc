/*
 * Reads a push button's section into a CButtonSkin. Every key goes to locals first, and only once
 * the required image has loaded are they moved into the members; the image and font handles pass
 * across by Detach and Attach.
 */
#include "Paneline/button_skin.h"

#include "Paneline/skin_manager.h"
#include "Paneline/skin_section_reader.h"

BOOL CButtonSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);

  // Everything is read aside first, so that a section whose image fails
  // leaves a description that is in use exactly as it was.
  COLORREF transparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  CImage image;
  // A missing or failing "Image" is the only way this returns FALSE, and at this point no member
  // has been touched.
  if (!reader.Image("Image", image, transparent)) return FALSE;
  int border = reader.Size("Border", 0, image);
  CRect margins;
  margins.left = reader.Coordinate("LeftMargin", 0);
  margins.right = reader.Coordinate("RightMargin", 0);
  margins.top = reader.Coordinate("TopMargin", 0);
  margins.bottom = reader.Coordinate("BottomMargin", 0);
  int imageCount = reader.Int("ImageCount", 6);
  BOOL showFocus = reader.Bool("ShowFocusRect", manager.GetDefaultShowFocus());
  COLORREF background = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  COLORREF text = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  // The focus text falls back to the text colour just read, so the two match unless the section
  // gives this key.
  COLORREF focusText = reader.FilteredColor("FocusTextColor", text);
  COLORREF disabledText = reader.FilteredColor("DisabledTextColor", manager.GetDefaultDisabledTextColor());
  CFont font;
  reader.Font("Font", font, manager.GetDefaultFont());

  m_clrTransparent = transparent;
  // The bitmap in use is destroyed before the new handle is attached, and the local gives its
  // handle up through Detach.
  m_image.Destroy();
  m_image.Attach(image.Detach());
  m_nBorder = border;
  m_rcMargins = margins;
  m_nImageCount = imageCount;
  m_bShowFocusRect = showFocus;
  m_clrBackground = background;
  m_clrText = text;
  m_clrFocusText = focusText;
  m_clrDisabledText = disabledText;
  m_font.DeleteObject();
  // The old font is deleted first, then the local's font handle moves over.
  m_font.Attach(font.Detach());
  // The loaded flag is set only here, after every member holds the new values.
  m_bLoaded = TRUE;
  return TRUE;
}

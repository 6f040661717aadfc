/*
 * Implements the mix-in's detach on destruction and the copy of the parent's pixels under a
 * control into a bitmap that the background image then takes over.
 */
#include "Paneline/skin_object.h"

CSkinObject::~CSkinObject() {
  if (m_bAttached) CSkinManager::instance().DetachSkin(this);
}

void CSkinObject::CopyParentBackground(CWnd* parent, CWnd* control, CDC* parentDC) {
  if (!parent || !parent->GetSafeHwnd() || !control || !control->GetSafeHwnd() || !parentDC ||
      !parentDC->GetSafeHdc()) {
    m_imgBackground.Destroy();
    return;
  }
  CRect rc;
  control->GetWindowRect(&rc);
  // Parent client coordinates, so that rc.left and rc.top address the same pixels in parentDC.
  parent->ScreenToClient(&rc);
  HBITMAP bitmap = CreateCompatibleBitmap(*parentDC, rc.Width(), rc.Height());
  HDC memory = bitmap ? CreateCompatibleDC(*parentDC) : nullptr;
  // On allocation failure the previous background copy stays as it was.
  if (!memory) {
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, rc.Width(), rc.Height(), *parentDC, rc.left, rc.top, SRCCOPY);
  // Deselects the bitmap before the DC is deleted, so the image can take it.
  SelectObject(memory, old);
  DeleteDC(memory);
  m_imgBackground.Attach(bitmap);
}

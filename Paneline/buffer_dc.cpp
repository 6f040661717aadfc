/*
 * Gives a control an off-screen copy of an area of the target DC to draw in, and copies that copy
 * back in one blit when it is destroyed. On a printer DC it uses the target's handles instead, and
 * the destructor only clears them, so this object's teardown does not release the target's DC.
 */
#include "Paneline/buffer_dc.h"

CBufferDC::CBufferDC(CDC* target, CRect* rect) : m_pTarget(target) {
  if (!target) return;
  m_bMemDC = !target->IsPrinting();
  if (!m_bMemDC) {
    m_hDC = target->m_hDC;
    m_hAttribDC = target->m_hAttribDC;
    m_bPrinting = target->m_bPrinting;
    return;
  }
  if (rect && !rect->IsRectNull()) m_rect = *rect;
  else target->GetClipBox(&m_rect);
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
  m_pOldBitmap = SelectObject(&m_bitmap);
  // Moving the window origin to the rect's top-left makes the target's coordinates land at pixel
  // (0,0) of the bitmap, so callers draw as if on the target.
  SetWindowOrg(m_rect.left, m_rect.top);
}

CBufferDC::~CBufferDC() {
  if (!m_pTarget) return;
  if (!m_bMemDC) {
    m_hDC = m_hAttribDC = nullptr;
    return;
  }
  // Blits back to the same rectangle, then selects the old bitmap again before the DC is deleted.
  m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                    SRCCOPY);
  SelectObject(m_pOldBitmap);
  DeleteDC();
}

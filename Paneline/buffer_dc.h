// An off-screen DC over part of a target DC: a control composes its whole
// look in it, in the target's coordinates, and the destructor copies the
// result to the target in one blit, so nothing flickers. On a printer DC it
// draws straight onto the printer.
#pragma once
#include "platform/mfc/afxwin.h"

class CBufferDC : public CDC {
 public:
  // Covers `rect` of `target`, or the target's clip box when `rect` is
  // null or (0,0,0,0).
  CBufferDC(CDC* target, CRect* rect = nullptr);
  ~CBufferDC() override;
  CBufferDC(const CBufferDC&) = delete;
  CBufferDC& operator=(const CBufferDC&) = delete;

  const CRect& GetCoveredRect() const { return m_rect; }

 private:
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
  CDC* m_pTarget = nullptr;
  CRect m_rect;
  BOOL m_bMemDC = FALSE;
};

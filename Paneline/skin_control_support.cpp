#include "Paneline/skin_control_support.h"

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/atlimage.h"

void CSkinSavedFont::Apply(CWnd* control, CFont* skinFont, BOOL retryWhenNone) {
  if (!control->GetSafeHwnd()) return;
  if (!m_bSaved) {
    CFont* current = control->GetFont();
    m_hSaved = current ? static_cast<HFONT>(current->GetSafeHandle()) : nullptr;
    m_bSaved = m_hSaved || !retryWhenNone;
  }
  HFONT font = skinFont ? static_cast<HFONT>(skinFont->GetSafeHandle()) : m_hSaved;
  control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void FillSkinBackground(CDC* dc, const CRect& rect, const CImage& backgroundCopy, COLORREF color) {
  if (backgroundCopy.IsNull()) {
    dc->FillSolidRect(&rect, color);
    return;
  }
  backgroundCopy.BitBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0);
}

namespace {
constexpr int kToolId = 1;
constexpr int kTipMaxWidth = 400;
}  // namespace

void CreateSkinToolTip(CToolTipCtrl& tooltip, CWnd* control) {
  if (tooltip.GetSafeHwnd() || !control->GetSafeHwnd()) return;
  if (!tooltip.Create(control)) return;
  tooltip.Activate(FALSE);
  tooltip.SetMaxTipWidth(kTipMaxWidth);
}

void SetSkinToolTipText(CToolTipCtrl& tooltip, CWnd* control, const CString& text) {
  if (text.IsEmpty()) return;
  CreateSkinToolTip(tooltip, control);
  if (!tooltip.GetSafeHwnd()) return;
  if (tooltip.GetToolCount() == 0) {
    CRect client;
    control->GetClientRect(&client);
    tooltip.AddTool(control, text, &client, kToolId);
  }
  tooltip.UpdateTipText(text, control, kToolId);
  tooltip.Activate(TRUE);
}

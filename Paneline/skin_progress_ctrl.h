// A progress bar drawn from a CProgressCtrlSkin: a framed track with the
// chunk image repeated over the part done, and the percentage printed over
// it on request (also when not skinned).
#pragma once
#include "Paneline/progress_ctrl_skin.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinProgressCtrl : public CProgressCtrl,
                          public CSkinClass<CSkinProgressCtrl, CProgressCtrlSkin, SKIN_PROGRESSCTRL> {
  friend class CSkinClass<CSkinProgressCtrl, CProgressCtrlSkin, SKIN_PROGRESSCTRL>;
  DECLARE_DYNAMIC(CSkinProgressCtrl)

 public:
  CSkinProgressCtrl();
  ~CSkinProgressCtrl() override;

  // Whether the percentage is printed; takes effect at the next paint.
  void ShowProgress(BOOL show) { m_bShowProgress = show; }
  BOOL IsShowingProgress() const { return m_bShowProgress; }

  // The part of `width` done at `pos` in low..high, and the percentage;
  // both computed wide, so that any int range is safe. High ≤ low is
  // nothing done.
  static int DoneWidth(int width, int pos, int low, int high);
  static int Percent(int pos, int low, int high);

 protected:
  afx_msg void OnPaint();
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void PaintSkinned(CDC* dc);
  // The percentage centred in `rect`, in the DC's current font and colours.
  void DrawPercent(CDC* dc, CRect rect);

  BOOL m_bShowProgress = FALSE;
};

// A slider drawn from a CSliderCtrlSkin: the framed channel image and the
// thumb band that fits its state (disabled, under the mouse, focused,
// normal). Without a loaded description it is a plain slider.
#pragma once
#include "Paneline/skin_object.h"
#include "Paneline/slider_ctrl_skin.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinSliderCtrl : public CSliderCtrl,
                        public CSkinClass<CSkinSliderCtrl, CSliderCtrlSkin, SKIN_SLIDERCTRL> {
  friend class CSkinClass<CSkinSliderCtrl, CSliderCtrlSkin, SKIN_SLIDERCTRL>;
  DECLARE_DYNAMIC(CSkinSliderCtrl)

 public:
  CSkinSliderCtrl();
  ~CSkinSliderCtrl() override;

  // The thumb band the slider shows now.
  int GetThumbBand() const;
  BOOL IsThumbHot() const { return m_bThumbHot; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void PaintSkinned(CDC* dc);
  void SetThumbHot(BOOL hot);

  // A leave notice is asked for.
  BOOL m_bTracking = FALSE;
  BOOL m_bThumbHot = FALSE;
};

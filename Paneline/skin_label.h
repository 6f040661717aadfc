// A static text drawn from a CLabelSkin: its text in the description's font
// and colour over the description's background (or the parent's pixels
// copied under it), one line with an ellipsis or word-wrapped, optionally
// inside a thin sunken-looking frame. Without a loaded description it is a
// plain static.
#pragma once
#include "Paneline/label_skin.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"

class CSkinLabel : public CStatic, public CSkinClass<CSkinLabel, CLabelSkin, SKIN_LABEL> {
  friend class CSkinClass<CSkinLabel, CLabelSkin, SKIN_LABEL>;
  DECLARE_DYNAMIC(CSkinLabel)

 public:
  static constexpr COLORREF kSunkenFrameColor = RGB(0xAC, 0xA8, 0x99);

  CSkinLabel();
  ~CSkinLabel() override;

  // One line ending in an ellipsis instead of wrapped words; redraws.
  void SingleLine(BOOL on);
  // A thin frame round the text from the next paint on.
  void SunkenStyle() { m_bSunken = TRUE; }
  // The DrawText flags of the skinned paint.
  UINT GetDrawTextFlags() const;

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg LRESULT OnSetText(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();

  BOOL m_bSingleLine = FALSE;
  BOOL m_bSunken = FALSE;
  CSkinSavedFont m_savedFont;
};

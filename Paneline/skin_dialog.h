// A dialog whose whole non-client area is drawn from a CDialogSkin: the
// frame from four images (active or inactive halves), the window's shape
// cut from the frame images' transparent pixels, the caption, the icon and
// the minimise, maximise and close boxes, with its own hit-testing and box
// tracking. Without a loaded description it is a plain dialog.
#pragma once
#include "Paneline/dialog_skin.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"

class CSkinDialog : public CDialog, public CSkinClass<CSkinDialog, CDialogSkin, SKIN_DIALOG> {
  friend class CSkinClass<CSkinDialog, CDialogSkin, SKIN_DIALOG>;
  DECLARE_DYNAMIC(CSkinDialog)

 public:
  enum EBox { BOX_NONE = 0, BOX_MIN = 1, BOX_MAX = 2, BOX_CLOSE = 3 };
  // The small icon's size in the caption.
  static constexpr int kIconSize = 16;

  CSkinDialog(UINT templateId, CWnd* parent = nullptr);
  ~CSkinDialog() override;

  // While on, the maximise box shows the restore image although the window
  // is not maximised.
  void FakeMaximize(BOOL on);
  BOOL OnInitDialog() override;

  // The three boxes' rectangles in window coordinates.
  void GetSysBtnRect(CRect& min, CRect& max, CRect& close) const;
  // The band box `box` shows now; -1 when it is not drawn.
  int GetBoxBand(EBox box) const;
  EBox GetHotBox() const { return m_nHotBox; }
  EBox GetPressedBox() const { return m_nPressedBox; }
  BOOL IsSkinFrameInEffect() const { return m_bSkinFrame; }

 protected:
  // Draws more into the frame: `dc` is in window coordinates; called at the
  // end of every frame drawing.
  virtual void OnDrawFrame(CDC* dc);

  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;
  LRESULT DefWindowProc(UINT message, WPARAM wp, LPARAM lp) override;

  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnNcMouseMove(UINT hit, CPoint point);
  afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
  afx_msg BOOL OnNcActivate(BOOL active);
  afx_msg void OnNcMouseLeave();
  afx_msg void OnSCClose();
  afx_msg void OnSCRestore();
  afx_msg void OnSCMove();
  afx_msg void OnSCMaximize();
  afx_msg void OnSCMinimize();
  afx_msg void OnSCSize();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void DrawFrame(CDC* dc);
  void CalcWindowRegion();
  // Resizes the window around its client area for frames of these widths.
  void FitFrame(int left, int top, int right, int bottom);
  void DrawFrameBand(CDC* dc, CImage& image, int srcY, int y, int height, int leftCorner, int rightCorner);
  void DrawBox(CDC* dc, CImage& image, const CRect& rect, int band);
  BOOL IsMinBoxShown() const;
  BOOL IsMaxBoxShown() const;
  // The top band's drop when maximised with the top kept in view.
  int MaximizedDrop() const;
  EBox BoxFromHit(UINT hit) const;
  EBox BoxAt(CPoint windowPoint) const;
  CPoint ToWindow(CPoint screen) const;
  void RedrawFrame() { SendMessage(WM_NCPAINT, 1); }
  void PassSysCommand(UINT id);

  EBox m_nHotBox = BOX_NONE;
  EBox m_nPressedBox = BOX_NONE;
  BOOL m_bHasSysMenu = FALSE;
  BOOL m_bActive = TRUE;
  BOOL m_bResizable = FALSE;
  BOOL m_bSkinFrame = FALSE;
  CBrush m_brushBackground;
  BOOL m_bFakeMaximized = FALSE;
};

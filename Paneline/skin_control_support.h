// Small pieces the skinned standard controls share: swapping the control's
// font for the description's and back, and letting the standard control
// process a message without drawing its own look over the skinned one.
#pragma once
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

// The font a control had before its first skin, put back whenever the skin
// stops being active.
class CSkinSavedFont {
 public:
  // Remembers the control's font on the first call (with `retryWhenNone`,
  // on the first call that finds one); then sets `skinFont` (null = the
  // remembered font) with a redraw.
  void Apply(CWnd* control, CFont* skinFont, BOOL retryWhenNone = FALSE);
  HFONT GetSaved() const { return m_hSaved; }

 private:
  BOOL m_bSaved = FALSE;
  HFONT m_hSaved = nullptr;
};

// Runs `process` (the standard control's own handling) with WS_VISIBLE
// cleared, so that it cannot paint, then restores the style and invalidates
// with erase. Returns what `process` returned.
template <class Process>
LRESULT ProcessWithoutDrawing(CWnd* control, Process process) {
  BOOL visible = (control->GetStyle() & WS_VISIBLE) != 0;
  if (visible) control->ModifyStyle(WS_VISIBLE, 0);
  LRESULT result = process();
  if (visible) control->ModifyStyle(0, WS_VISIBLE);
  control->Invalidate(TRUE);
  return result;
}

// Fills `rect` from the control's background copy when it has one, else
// with `color`.
void FillSkinBackground(CDC* dc, const CRect& rect, const CImage& backgroundCopy, COLORREF color);

class CToolTipCtrl;
// Creates the control's tooltip when it has none yet: inactive, tips at
// most 400 pixels wide.
void CreateSkinToolTip(CToolTipCtrl& tooltip, CWnd* control);
// Shows `text` as the tip of the whole control (tool id 1); an empty text
// changes nothing.
void SetSkinToolTipText(CToolTipCtrl& tooltip, CWnd* control, const CString& text);

// The colour of a frame whose border fades towards a hot colour: the
// disabled colour when disabled; at either end of the fade the hot colour
// while hovered, else the normal one; between them a blend by `alpha`.
COLORREF FadedBorderColor(BOOL enabled, BOOL hover, int alpha, COLORREF border, COLORREF hot, COLORREF disabled);

// A 1-pixel outline of a w x h box with its corners cut (each corner's three
// outer pixels left alone); with `openRight`, only the left corners are
// cut and the top and bottom lines run to the right edge with no right side.
void DrawCutCornerOutline(CDC* dc, int w, int h, COLORREF color, BOOL openRight = FALSE);

// For an edit-like control with a 2-pixel client edge: lets the control's
// own procedure paint what lies inside the edge (its scroll bars), and
// returns the window rectangle at (0, 0) for the frame to be drawn in.
CRect PaintInsideClientEdge(CWnd* control);

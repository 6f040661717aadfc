// The GDI object classes and the device-context classes of the framework.
// FromHandle returns a temporary wrapper that lives until the message loop
// next goes idle; the wrapped handle is never deleted by a temporary.
#pragma once
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"

class CWnd;

// Holds one GDI handle in m_hObject; the typed subclasses add only creation calls and a typed
// conversion, and their inline creation calls store the handle through Attach. Wrappers cannot be
// copied or assigned, so they are passed by pointer, as every method here that takes another GDI
// object does.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Public and written directly from outside: the handle maps set it on the temporaries they make
  // and null it before deleting them.
  HGDIOBJ m_hObject = nullptr;
  // Lets a wrapper go straight into any GDI call that wants an HGDIOBJ; each subclass adds a
  // conversion to its own handle type, which is how CRgn passes *this to the region functions.
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  // Null for a null object pointer, as the framework allows.
  HGDIOBJ GetSafeHandle() const;
  BOOL Attach(HGDIOBJ obj);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  // Copies up to size bytes describing the object (a LOGFONT, BITMAP and so on) into out and
  // returns the bytes written, or 0 on failure; GetLogFont and GetBitmap pass the size of their
  // own structure.
  int GetObject(int size, LPVOID out) const { return ::GetObjectA(m_hObject, size, out); }
  UINT GetObjectType() const { return UINT(::GetObjectType(m_hObject)); }
  BOOL CreateStockObject(int index);
  static CGdiObject* PASCAL FromHandle(HGDIOBJ obj);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  // Whatever ::CreatePen returns, a null handle on failure included, goes to Attach, and Attach's
  // result is returned; every inline Create and Load wrapper in these classes works this way.
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  static CPen* PASCAL FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* PASCAL FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirectA(lf)); }
  // A negative height asks for that character height, a positive one for that cell height, and 0
  // for a default; a 10-point font at 96 dpi is -MulDiv(10, 96, 72) = -13. Weight runs from 0 to
  // 1000, with 400 normal and 700 bold.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision,
                  BYTE quality, BYTE pitch_and_family, LPCTSTR face) {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strike_out,
                                charset, out_precision, clip_precision, quality, pitch_and_family, face));
  }
  // Height in tenths of a point, at 96 dpi.
  BOOL CreatePointFont(int point_tenths, LPCTSTR face, class CDC* dc = nullptr);
  int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* PASCAL FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  // Rows of bits are padded to 16-bit boundaries, so a 10-pixel row at 1 bpp takes 10 bits and
  // occupies 2 bytes. bits may be null, which leaves the contents undefined.
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(::CreateBitmap(w, h, planes, bpp, bits));
  }
  BOOL CreateBitmapIndirect(BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
  BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
  BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmapA(nullptr, MAKEINTRESOURCE(id))); }
  BOOL LoadBitmap(LPCTSTR name) { return Attach(::LoadBitmapA(nullptr, name)); }
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* PASCAL FromHandle(HBITMAP bitmap);
};

// Every method other than the Create calls works on the region already in m_hObject through
// operator HRGN. CombineRgn and CopyRgn write their result into it, so it must hold a region
// before they are called.
class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)

 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT rc) { return Attach(::CreateRectRgnIndirect(rc)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  // mode is RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY, which reads only a; a null source
  // passes a null handle. Returns NULLREGION, SIMPLEREGION, COMPLEXREGION or ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  // RGN_COPY ignores the second source, so null is passed there; src itself is dereferenced and
  // must not be null.
  int CopyRgn(const CRgn* src) { return ::CombineRgn(*this, static_cast<HRGN>(src->m_hObject), nullptr, RGN_COPY); }
  // A region spanning (0,0)-(10,10) moved by (5,-2) spans (5,-2)-(15,8); the return is the new
  // region type.
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(LPCRECT rc) const { return ::RectInRegion(*this, rc); }
  int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(*this, rc); }
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
  void SetRectRgn(LPCRECT rc) { SetRectRgn(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL EqualRgn(const CRgn* o) const { return ::EqualRgn(*this, static_cast<HRGN>(o->m_hObject)); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  static CRgn* PASCAL FromHandle(HRGN rgn);
};

// Holds two DC handles: m_hDC receives output and m_hAttribDC is meant for attribute queries, and
// temporary_dc sets both to one handle. Every inline wrapper in this class passes m_hDC, queries
// included.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  BOOL m_bPrinting = FALSE;

  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const;
  BOOL Attach(HDC hdc);
  HDC Detach();
  static CDC* PASCAL FromHandle(HDC hdc);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  BOOL IsPrinting() const { return m_bPrinting; }
  CWnd* GetWindow() const;
  // SaveDC returns a positive level for RestoreDC, or 0 on failure. RestoreDC(-1) returns to the
  // most recent save, and restoring any level also discards every save made after it.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  virtual CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* obj);
  // ::SelectObject with a region sets the clip region and returns a region type rather than a
  // previous object, hence the int result; the HGDIOBJ overload below returns the previous handle
  // as it is.
  int SelectObject(CRgn* rgn);
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  CGdiObject* SelectStockObject(int index);
  CBitmap* GetCurrentBitmap() const;
  CFont* GetCurrentFont() const;
  CBrush* GetCurrentBrush() const;
  CPen* GetCurrentPen() const;

  // Each Set call returns the previous value so that it can be put back after drawing;
  // SetTextColor and SetBkColor give CLR_INVALID on failure.
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  // TRANSPARENT leaves the background behind text, hatched brushes and styled pens untouched,
  // while OPAQUE fills it with the background colour.
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  // Sets the mix mode for pens and brush interiors; with R2_NOT or R2_XORPEN, drawing the same
  // shape twice puts the pixels back.
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const;
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const;
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
  void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
  // Converts in place, treating the RECT's four LONGs as two POINTs, (left, top) and then (right,
  // bottom), so both corners are converted.
  void LPtoDP(LPRECT rc) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
  void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
  void DPtoLP(LPRECT rc) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  COLORREF GetNearestColor(COLORREF c) const { return ::GetNearestColor(m_hDC, c); }

  // A null src passes a null source DC, which GDI accepts only for raster operations that read no
  // source, such as PATCOPY or BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // Source pixels of colour key are left out. src is dereferenced here and in AlphaBlend, so
  // neither accepts null.
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT key) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, key);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, blend);
  }
  // v holds nv vertices and mesh holds nm GRADIENT_RECT or GRADIENT_TRIANGLE entries, matching
  // mode: GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V or GRADIENT_FILL_TRIANGLE.
  BOOL GradientFill(TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, DWORD mode) {
    return ::GradientFill(m_hDC, v, nv, mesh, nm, mode);
  }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

  // Fills with a colour through ExtTextOut, leaving that colour as the
  // background colour of the DC (the framework does the same).
  void FillSolidRect(LPCRECT rc, COLORREF c);
  void FillSolidRect(int x, int y, int w, int h, COLORREF c);
  void FillRect(LPCRECT rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
  void FrameRect(LPCRECT rc, CBrush* brush) { ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
  void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
  void Draw3dRect(LPCRECT rc, COLORREF top_left, COLORREF bottom_right);
  void Draw3dRect(int x, int y, int w, int h, COLORREF top_left, COLORREF bottom_right);
  // rc is writable because BF_ADJUST in flags shrinks it by the width of the drawn edge.
  BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
  // Draws by XOR, so a second call with the same rectangle removes the focus rectangle.
  void DrawFocusRect(LPCRECT rc) { ::DrawFocusRect(m_hDC, rc); }
  // rgn and brush are dereferenced through their conversion operators and must not be null; the
  // same holds for rgn in PaintRgn, which fills with the selected brush.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, *rgn); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws from the current position, set by MoveTo, up to but not including (x, y), and makes (x,
  // y) the new current position.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const;
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(LPCRECT rc, POINT p) { return RoundRect(rc->left, rc->top, rc->right, rc->bottom, p.x, p.y); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
  // Polygon joins the last point back to the first and fills the shape; Polyline draws open
  // segments with the pen only and neither uses nor moves the current position.
  BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
  BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }

  // A length of -1 means text is null-terminated. Returns the text height, or 0 on failure; with
  // DT_CALCRECT in format, nothing is drawn and rc is resized to fit the text.
  int DrawText(LPCTSTR text, int length, LPRECT rc, UINT format) { return ::DrawTextA(m_hDC, text, length, rc, format); }
  int DrawText(const CString& text, LPRECT rc, UINT format) {
    return ::DrawTextA(m_hDC, text, text.GetLength(), rc, format);
  }
  BOOL TextOut(int x, int y, LPCTSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
  // ETO_OPAQUE fills rc with the background colour before drawing, and ETO_CLIPPED clips the text
  // to rc; dx gives per-character advances or is null.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCTSTR text, UINT length, LPINT dx) {
    return ::ExtTextOutA(m_hDC, x, y, options, rc, text, length, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, const CString& text, LPINT dx) {
    return ExtTextOut(x, y, options, rc, text, UINT(text.GetLength()), dx);
  }
  CSize GetTextExtent(LPCTSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  // The output forms forward to GetTextExtent and GetTextMetrics, so both forms give the same
  // answers.
  CSize GetOutputTextExtent(LPCTSTR text, int length) const { return GetTextExtent(text, length); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetricsA(m_hDC, tm); }
  BOOL GetOutputTextMetrics(LPTEXTMETRIC tm) const { return GetTextMetrics(tm); }

  int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }
  // GDI keeps a copy of the region, so the caller may delete rgn afterwards; a null rgn removes
  // clipping.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
  // mode combines rgn with the current clip region (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or
  // RGN_COPY); a null rgn is accepted only with RGN_COPY, which resets the DC to no clipping.
  int SelectClipRgn(CRgn* rgn, int mode) {
    return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, mode);
  }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
  BOOL RectVisible(LPCRECT rc) const { return ::RectVisible(m_hDC, rc); }
};

// Each of the three window DC classes declares its own protected m_hWnd rather than sharing one in
// CDC.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)

 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// A 16-colour bitmap resource in the current 3-D colours: black, dark grey,
// light grey and white become COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE
// and COLOR_BTNHIGHLIGHT.
HBITMAP AFXAPI AfxLoadSysColorBitmap(HINSTANCE instance, HRSRC resource, BOOL mono = FALSE);

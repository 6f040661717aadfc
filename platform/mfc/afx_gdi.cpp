/*
 * Wraps GDI handles and device contexts in framework objects. Attach registers a permanent wrapper
 * in the handle maps and Detach removes it. FromHandle returns that wrapper, or a temporary one
 * when none of the right type exists. Objects that own their handle delete it when destroyed,
 * while the paint, client and window DC classes detach first and then end or release their DC. The
 * file also builds a bitmap from a resource, replacing four grey shades with system colours.
 */
#include "platform/mfc/afx_gdi.h"

#include "platform/gdi/image_codec.h"
#include "platform/gui/resources.h"

#include <cstring>

#include "platform/mfc/afx_handle_maps.h"
#include "platform/mfc/afx_wnd.h"

using afx_internal::not_null;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- GDI objects ---------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// not_null(this) lets this be called through a null wrapper pointer and return null instead of
// reading a member.
HGDIOBJ CGdiObject::GetSafeHandle() const { return not_null(this) ? m_hObject : nullptr; }

BOOL CGdiObject::Attach(HGDIOBJ obj) {
  if (!obj) return FALSE;
  m_hObject = obj;
  // From here on find_gdi(obj) returns this object, so FromHandle hands out this wrapper.
  afx_internal::attach_gdi(obj, this);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  // The map entry is removed only when it points to this object, so another wrapper registered for
  // the same handle keeps its entry.
  if (h && afx_internal::find_gdi(h) == this) afx_internal::detach_gdi(h);
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach runs before DeleteObject, so the map never holds a handle that has been deleted.
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

template <class T>
static T* wrap(HGDIOBJ obj) {
  if (!obj) return nullptr;
  // A permanent wrapper is reused only when it is a T or a subclass. Otherwise a temporary T is
  // made through the factory lambda.
  if (CGdiObject* p = afx_internal::find_gdi(obj))
    if (p->IsKindOf(RUNTIME_CLASS(T))) return static_cast<T*>(p);
  return static_cast<T*>(afx_internal::temporary_gdi(obj, typeid(T), [] { return new T(); }));
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ obj) { return wrap<CGdiObject>(obj); }
CPen* CPen::FromHandle(HPEN pen) { return wrap<CPen>(pen); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return wrap<CBrush>(brush); }
CFont* CFont::FromHandle(HFONT font) { return wrap<CFont>(font); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return wrap<CBitmap>(bitmap); }
CRgn* CRgn::FromHandle(HRGN rgn) { return wrap<CRgn>(rgn); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE;
}

BOOL CFont::CreatePointFont(int point_tenths, LPCTSTR face, CDC*) {
  LOGFONT lf{};
  // Tenths of a point are converted at a fixed 96 dots per inch. 120 (12 pt) gives -MulDiv(120,
  // 96, 720) = -16, and the negative value asks for a character height of 16 pixels.
  lf.lfHeight = -MulDiv(point_tenths, 96, 720);
  lf.lfCharSet = DEFAULT_CHARSET;
  // strncpy copies at most LF_FACESIZE - 1 bytes into a zeroed LOGFONT, so the face name always
  // ends with a terminator.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}

CSize CBitmap::GetBitmapDimension() const {
  BITMAP bm{};
  // If GetBitmap fails, the zeroed BITMAP gives a size of 0 by 0.
  GetBitmap(&bm);
  return CSize(bm.bmWidth, bm.bmHeight);
}

// ---- Device contexts ------------------------------------------------------------

CDC::~CDC() {
  if (m_hDC) DeleteDC();
}

HDC CDC::GetSafeHdc() const { return not_null(this) ? m_hDC : nullptr; }

BOOL CDC::Attach(HDC hdc) {
  if (!hdc) return FALSE;
  // The same handle serves for output and for attribute queries.
  m_hDC = m_hAttribDC = hdc;
  afx_internal::attach_dc(hdc, this);
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h && afx_internal::find_dc(h) == this) afx_internal::detach_dc(h);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

CDC* CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  if (CDC* dc = afx_internal::find_dc(hdc)) return dc;
  // An unregistered HDC gets a temporary wrapper instead of being attached.
  return afx_internal::temporary_dc(hdc);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

CPen* CDC::SelectObject(CPen* pen) {
  // The result wraps the object that was selected before, so it can be selected again later to
  // restore the DC. A null pen sends a null handle.
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, obj ? obj->m_hObject : nullptr));
}
// Selecting a region sets the clip region and returns the region type instead of an object.
int CDC::SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP))); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }

CPoint CDC::SetWindowOrg(int x, int y) {
  // If the call fails, the zero-initialized point returns (0, 0) instead of garbage. The other
  // origin and position functions work the same way.
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetWindowOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

// An opaque ExtTextOut with no text fills rc with the background colour. The DC's background
// colour stays at c afterwards.
void CDC::FillSolidRect(LPCRECT rc, COLORREF c) {
  ::SetBkColor(m_hDC, c);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF c) {
  RECT rc{x, y, x + w, y + h};
  // Negative sizes are normalized: (10, 10, -5, 3) becomes the rectangle from 5 to 10 across and
  // 10 to 13 down.
  if (rc.right < rc.left) std::swap(rc.left, rc.right);
  if (rc.bottom < rc.top) std::swap(rc.top, rc.bottom);
  FillSolidRect(&rc, c);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF tl, COLORREF br) {
  Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, tl, br);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF tl, COLORREF br) {
  // Top and left edges use tl and are one pixel short, so the top-right and bottom-left corners
  // take br. For w = 10 the top edge covers x 0..8 and the right edge x = 9.
  FillSolidRect(x, y, w - 1, 1, tl);
  FillSolidRect(x, y, 1, h - 1, tl);
  FillSolidRect(x + w - 1, y, 1, h, br);
  FillSolidRect(x, y + h - 1, w, 1, br);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetCurrentPosition() const {
  POINT p{0, 0};
  ::GetCurrentPositionEx(m_hDC, &p);
  return p;
}

CSize CDC::GetTextExtent(LPCTSTR text, int length) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32A(m_hDC, text, length, &s);
  return s;
}

// The DC comes from BeginPaint, and m_ps keeps the paint state for EndPaint.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // Detaching first leaves m_hDC null, so ~CDC does not delete a DC that EndPaint must release.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach clears m_hDC and returns the handle, so ReleaseDC gets it and ~CDC skips DeleteDC.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

HBITMAP AFXAPI AfxLoadSysColorBitmap(HINSTANCE instance, HRSRC resource, BOOL) {
  if (!resource) return nullptr;
  // The resource bytes are decoded into 32-bit pixels; a decode failure returns null before any
  // GDI object is created.
  const auto* data = static_cast<const uint8_t*>(::LockResource(::LoadResource(instance, resource)));
  platform::gdi::DecodedImage img;
  if (!platform::decode_bitmap_resource(data, ::SizeofResource(instance, resource), &img)) return nullptr;
  struct Mapping {
    COLORREF from;
    int to;
  };
  const Mapping map[] = {{RGB(0, 0, 0), COLOR_BTNTEXT},
                         {RGB(128, 128, 128), COLOR_BTNSHADOW},
                         {RGB(192, 192, 192), COLOR_BTNFACE},
                         {RGB(255, 255, 255), COLOR_BTNHIGHLIGHT}};
  // The bitmap is created with 32 bits per pixel, 1 plane and no initial bits, and each pixel is
  // set below.
  HBITMAP bitmap = ::CreateBitmap(img.width, img.height, 1, 32, nullptr);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.pixels[size_t(y) * img.width + x];
      // Pixels are read as 0x00RRGGBB; the exact colour 0xC0C0C0 becomes RGB(192, 192, 192) and is
      // replaced with COLOR_BTNFACE.
      COLORREF c = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      for (const Mapping& m : map)
        if (c == m.from) {
          c = ::GetSysColor(m.to);
          break;
        }
      ::SetPixelV(dc, x, y, c);
    }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // The old object is selected back and the DC is deleted first, so the returned bitmap is no
  // longer selected in any DC.
  return bitmap;
}

// CPoint, CSize, CRect and CTime: the value types of the framework.
#pragma once
#include <ctime>
#include <utility>

#include "platform/gui/windows.h"

// Extends SIZE without adding data members, so a CSize can be passed wherever a SIZE or SIZE* is
// expected.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  // Implicit, so a POINT such as a difference of positions can be used as a size; x goes to cx and
  // y to cy.
  CSize(POINT p) : SIZE{p.x, p.y} {}  // NOLINT
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  // Each 16-bit half is sign-extended, as mouse-message lParams need. For example, 0xFFFF0005
  // gives x 5 and y -1.
  explicit CPoint(DWORD packed) : POINT{SHORT(LOWORD(packed)), SHORT(HIWORD(packed))} {}
  void Offset(int dx, int dy) { x += dx; y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint& operator+=(SIZE s) { x += s.cx; y += s.cy; return *this; }
  CPoint& operator-=(SIZE s) { x -= s.cx; y -= s.cy; return *this; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // A null pointer gives the all-zero rectangle instead of dereferencing it.
  CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}  // NOLINT
  // `s` is an extent from `p`. For example, point (10,20) with size (5,5) gives right 15 and
  // bottom 25.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT tl, POINT br) : RECT{tl.x, tl.y, br.x, br.y} {}

  // These conversions let a CRect be passed directly to Win32 calls that take LPRECT or LPCRECT.
  operator LPRECT() { return this; }         // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Relies on RECT's layout, left then top then right then bottom, matching POINT's x and y. The
  // returned reference aliases the rectangle's own fields, so writing through it moves that
  // corner.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division truncates. For example, left 0 and right 5 give a centre x of 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Unlike IsRectEmpty, which is true for any zero or negative width or height, this is true only
  // when all four fields are zero.
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT r) { *static_cast<RECT*>(this) = *r; }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // Each field of `r` is a separate amount for one side, not a rectangle: left and top move
  // outward by r->left and r->top, and right and bottom by r->right and r->bottom.
  void InflateRect(LPCRECT r) { left -= r->left; top -= r->top; right += r->right; bottom += r->bottom; }
  void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(LPCRECT r) { left += r->left; top += r->top; right -= r->right; bottom -= r->bottom; }
  void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  // Width() is read before `left` changes, so the width is kept. For example, left 10 and right 30
  // moved to 50 give right 70 and left 50.
  void MoveToX(int x) { right = x + Width(); left = x; }
  void MoveToY(int y) { bottom = y + Height(); top = y; }
  void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
  void NormalizeRect() {
    // Swaps reversed edges so that Width() and Height() are not negative.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // When `a` and `b` do not overlap, the Win32 call sets this rectangle to empty and returns
  // FALSE.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }
  bool operator==(const RECT& r) const { return ::EqualRect(this, &r); }
  bool operator!=(const RECT& r) const { return !(*this == r); }
  CRect& operator=(const RECT& r) { *static_cast<RECT*>(this) = r; return *this; }
  CRect operator+(POINT p) const { CRect r(*this); r.OffsetRect(p); return r; }
  CRect operator-(POINT p) const { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
  CRect& operator+=(POINT p) { OffsetRect(p); return *this; }
  CRect& operator-=(POINT p) { OffsetRect(-p.x, -p.y); return *this; }
  // The result is empty when the two rectangles do not overlap.
  CRect operator&(const RECT& r) const { CRect out; out.IntersectRect(this, &r); return out; }
  CRect operator|(const RECT& r) const { CRect out; out.UnionRect(this, &r); return out; }
};

// A point in local time, to the second.
class CTime {
 public:
  CTime() = default;
  // Explicit, so a plain integer cannot turn into a CTime by accident.
  explicit CTime(time_t t) : t_(t) {}
  CTime(int year, int month, int day, int hour, int minute, int second);
  CTime(const SYSTEMTIME& st);  // NOLINT
  static CTime GetCurrentTime();
  time_t GetTime() const { return t_; }
  int GetYear() const { return fields().tm_year + 1900; }
  int GetMonth() const { return fields().tm_mon + 1; }
  int GetDay() const { return fields().tm_mday; }
  int GetHour() const { return fields().tm_hour; }
  int GetMinute() const { return fields().tm_min; }
  int GetSecond() const { return fields().tm_sec; }
  int GetDayOfWeek() const { return fields().tm_wday + 1; }  // 1 = Sunday
  BOOL GetAsSystemTime(SYSTEMTIME& st) const;
  bool operator==(CTime o) const { return t_ == o.t_; }
  bool operator!=(CTime o) const { return t_ != o.t_; }
  bool operator<(CTime o) const { return t_ < o.t_; }

 private:
  struct tm fields() const;
  // A default-constructed CTime holds 0, the start of the time_t epoch.
  time_t t_ = 0;
};

// Rectangle arithmetic and MulDiv, with the Windows rules for empty
// rectangles (an empty result is all zeros).
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/win_defs.h"

// Computes number*numerator/denominator through a 64-bit product, rounding halves away from zero.
// For example, MulDiv(5, 1, 2) is 3 and MulDiv(-5, 1, 2) is -3. A zero denominator, or a result
// outside 32 bits, gives -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = int64_t(number) * numerator;
  bool negative = (product < 0) != (denominator < 0);
  int64_t a = std::llabs(product), d = std::llabs(int64_t(denominator));
  int64_t q = (a + d / 2) / d;  // half away from zero
  int64_t r = negative ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}

BOOL SetRect(LPRECT rc, int l, int t, int r, int b) {
  if (!rc) return FALSE;
  *rc = RECT{l, t, r, b};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// A null pointer counts as empty, as does any rectangle with zero or negative width or height.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }

BOOL PtInRect(const RECT* rc, POINT pt) {
  // The right and bottom edges are exclusive, so {0,0,10,10} holds x from 0 to 9.
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // A disjoint or merely touching pair gives an all-zero dst and returns FALSE.
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty operand is ignored, so it does not stretch the union toward its position.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(dst);
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT cut;
  // For example, a {0,0,10,10} minus b {0,0,4,10} cuts away the whole left side and leaves
  // {4,0,10,10}. A b lying in the middle of a leaves a unchanged.
  if (IntersectRect(&cut, a, b)) {
    // Only a cut across a whole side shrinks the rectangle.
    if (cut.top == r.top && cut.bottom == r.bottom) {
      if (cut.left == r.left) r.left = cut.right;
      else if (cut.right == r.right) r.right = cut.left;
    } else if (cut.left == r.left && cut.right == r.right) {
      if (cut.top == r.top) r.top = cut.bottom;
      else if (cut.bottom == r.bottom) r.bottom = cut.top;
    }
  }
  // When b covers a completely, the result is empty, so dst is zeroed and the call returns FALSE.
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

// The pointer-sized scalars, handle types and geometry structures that the
// window system and the drawing calls share. Values and field orders are the
// documented ones where our code or a file format depends on them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

using CHAR = char;
using TCHAR = char;  // our code is built as an "ANSI" (GBK) program
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int;
using ULONG = uint32_t;
using FLOAT = float;
using ATOM = WORD;
using COLORREF = DWORD;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPLONG = LONG*;
using LPINT = int*;
using LPCTSTR = const char*;
using LPTSTR = char*;
using PBYTE = BYTE*;

using HANDLE = void*;
using HGDIOBJ = void*;
using HGLOBAL = void*;
using HLOCAL = void*;

// Calling-convention words of the Windows declarations mean nothing here.
#define CALLBACK
#define WINAPI
#define APIENTRY
#define PASCAL

#define TARNWICK_DECLARE_HANDLE(name) \
  struct name##__;                    \
  using name = name##__*
TARNWICK_DECLARE_HANDLE(HWND);
TARNWICK_DECLARE_HANDLE(HDC);
TARNWICK_DECLARE_HANDLE(HBITMAP);
TARNWICK_DECLARE_HANDLE(HBRUSH);
TARNWICK_DECLARE_HANDLE(HPEN);
TARNWICK_DECLARE_HANDLE(HFONT);
TARNWICK_DECLARE_HANDLE(HRGN);
TARNWICK_DECLARE_HANDLE(HPALETTE);
TARNWICK_DECLARE_HANDLE(HICON);
TARNWICK_DECLARE_HANDLE(HMENU);
TARNWICK_DECLARE_HANDLE(HINSTANCE);
TARNWICK_DECLARE_HANDLE(HHOOK);
TARNWICK_DECLARE_HANDLE(HRSRC);
#undef TARNWICK_DECLARE_HANDLE
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINTS {
  SHORT x;
  SHORT y;
};
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using PPOINT = POINT*;
using PRECT = RECT*;

inline constexpr WORD LOWORD(DWORD_PTR v) { return WORD(v & 0xFFFF); }
inline constexpr WORD HIWORD(DWORD_PTR v) { return WORD((v >> 16) & 0xFFFF); }
inline constexpr BYTE LOBYTE(DWORD_PTR v) { return BYTE(v & 0xFF); }
inline constexpr BYTE HIBYTE(DWORD_PTR v) { return BYTE((v >> 8) & 0xFF); }
inline constexpr DWORD MAKELONG(DWORD lo, DWORD hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); }
inline constexpr WORD MAKEWORD(DWORD lo, DWORD hi) { return WORD((lo & 0xFF) | ((hi & 0xFF) << 8)); }
inline constexpr WPARAM MAKEWPARAM(DWORD lo, DWORD hi) { return WPARAM(MAKELONG(lo, hi)); }
inline constexpr LPARAM MAKELPARAM(DWORD lo, DWORD hi) { return LPARAM(MAKELONG(lo, hi)); }
inline constexpr LRESULT MAKELRESULT(DWORD lo, DWORD hi) { return LRESULT(MAKELONG(lo, hi)); }
// Signed coordinates packed into an LPARAM (mouse messages).
inline constexpr int GET_X_LPARAM(LPARAM lp) { return int(SHORT(LOWORD(DWORD_PTR(lp)))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return int(SHORT(HIWORD(DWORD_PTR(lp)))); }

// COLORREF is 0x00BBGGRR.
inline constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
#define CLR_INVALID 0xFFFFFFFFu
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// Integer resource names: the high bits are zero.
inline char* MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<char*>(id & 0xFFFF); }
inline char* MAKEINTRESOURCE(uintptr_t id) { return MAKEINTRESOURCEA(id); }
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline char* MAKEINTATOM(ATOM a) { return reinterpret_cast<char*>(uintptr_t(a)); }

// Integer arithmetic that our colour code relies on: (a * b) / c in 64 bits,
// rounded half away from zero; -1 when c is 0.
int MulDiv(int number, int numerator, int denominator);

// Rectangle helpers (user32 in the original system; pure geometry here).
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

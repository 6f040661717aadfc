// Drawing: device contexts, bitmaps and DIB sections, brushes, pens, fonts,
// regions, blits and text, on 32-bit surfaces of our own (pixman underneath).
// Only the calls our code makes are here; constants keep their documented
// values.
//
// Pixels are 32-bit B,G,R,A in memory (a 32-bit DIB). Blits with SRCCOPY from
// a 32-bit source copy the alpha byte as it is; fills, lines, text and the
// other raster operations leave opaque pixels (alpha 255), so that a window's
// own drawing never turns see-through by accident. Alpha matters only where a
// call asks for it (AlphaBlend with AC_SRC_ALPHA, UpdateLayeredWindow).
#pragma once
#include "platform/gdi/win_defs.h"

// Stock objects.
#define WHITE_BRUSH 0
// Indices for GetStockObject run from 0 to 19 with 9 unused; HOLLOW_BRUSH is only another name for
// NULL_BRUSH, so both pass the same index 5.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// DC_BRUSH and DC_PEN pair with SetDCBrushColor and SetDCPenColor declared below, which change
// their colour in place.
#define DC_BRUSH 18
#define DC_PEN 19

// Object types (GetObjectType).
#define OBJ_PEN 1
// GetObjectType answers with one of these; 4 and 9 are not used, and a memory DC has its own
// value, 10, apart from OBJ_DC at 3.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Ternary raster operations (the operation index is in bits 16..23).
#define SRCCOPY 0x00CC0020u
// For example, SRCCOPY is 0x00CC0020, so (rop >> 16) & 0xFF gives index 0xCC; BLACKNESS gives 0x00
// and WHITENESS 0xFF.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Binary raster operations for pens and fills (SetROP2).
#define R2_BLACK 1
// The codes run from 1 to 16 with no gaps; R2_COPYPEN, 13, is the plain overwrite and R2_NOP, 11,
// leaves the destination as it is.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Background modes for SetBkMode: TRANSPARENT draws text without filling its cell, OPAQUE fills
// the cell with the background colour first.
#define TRANSPARENT 1
#define OPAQUE 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// STRETCH_DELETESCANS is an alias, so SetStretchBltMode cannot tell it apart from COLORONCOLOR.
#define STRETCH_DELETESCANS COLORONCOLOR

// The flags share bits, so a test with & alone is ambiguous: TA_CENTER (6) contains TA_RIGHT (2),
// and TA_BASELINE (24) contains TA_BOTTOM (8); compare (align & 6) == TA_RIGHT instead.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// Options for ExtTextOutA: ETO_OPAQUE fills rc with the background colour, ETO_CLIPPED keeps the
// text inside rc.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Pen styles for CreatePen and LOGPEN.lopnStyle; PS_NULL draws nothing.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

// Brush styles for LOGBRUSH.lbStyle; BS_HOLLOW is an alias of BS_NULL.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3

// Hatch patterns, given to CreateHatchBrush or put in lbHatch when lbStyle is BS_HATCHED.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Modes for CombineRgn and ExtSelectClipRgn; RGN_COPY takes the first region and ignores the
// second.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
// Region kinds returned by the region and clip calls. ERROR is a constant,
// not a macro, so that it cannot clash with names in other headers.
inline constexpr int ERROR = 0;
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
// RGN_ERROR has the same value, 0, as ERROR, so either may be compared with a result.
#define RGN_ERROR 0

#define MM_TEXT 1
// GDI_ERROR is the all-ones DWORD and HGDI_ERROR the handle value -1; neither is null, so callers
// must compare for them explicitly.
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(intptr_t(-1)))

// GetDeviceCaps.
#define HORZRES 8
// Indices for GetDeviceCaps, not values; LOGPIXELSX and LOGPIXELSY ask for dots per inch.
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104

// CreateDIBSection accepts BI_RGB only, as its comment says; BI_BITFIELDS matches the dsBitfields
// masks of DIBSECTION.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

// Values for BLENDFUNCTION: BlendOp takes AC_SRC_OVER, AlphaFormat takes 0 or AC_SRC_ALPHA.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// With the two RECT modes the mesh of GradientFill points to GRADIENT_RECT entries, with the
// TRIANGLE mode to GRADIENT_TRIANGLE entries.
#define GRADIENT_FILL_RECT_H 0x00
#define GRADIENT_FILL_RECT_V 0x01
#define GRADIENT_FILL_TRIANGLE 0x02

// Fonts.
#define LF_FACESIZE 32
// Weights go in steps of hundreds, from FW_THIN (100) to FW_HEAVY (900); FW_DONTCARE is 0.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
// GB2312_CHARSET matches the GBK bytes used for face names and text.
#define GB2312_CHARSET 134
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

// Describes a font to create; lfFaceName has 32 bytes including the terminating zero, so it holds
// at most 31 bytes, that is 15 two-byte GBK characters.
struct LOGFONTA {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  // Used as flags: any nonzero byte turns the attribute on.
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];  // "ANSI" (GBK)
};
using LOGFONT = LOGFONTA;
using PLOGFONT = LOGFONTA*;
using LPLOGFONT = LOGFONTA*;

// Filled by GetTextMetricsA for the font selected in the DC; tmHeight is tmAscent plus tmDescent.
struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRIC = TEXTMETRICA*;

// bmWidthBytes is the length of one row in bytes, which can exceed bmWidth times the bytes per
// pixel when rows are padded.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
using LPBITMAP = BITMAP*;

// biSize must hold sizeof(BITMAPINFOHEADER); in a 32-bit section each row is biWidth times 4
// bytes, for example 400 bytes for 100 pixels.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: bottom-up rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

// The fields are in the same B,G,R,A byte order that the header gives for pixels in memory.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// bmiColors is a colour table of variable length; the 24- and 32-bit BI_RGB sections accepted here
// do not need one.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;

// Describes a DIB section: dsBm carries the pixel pointer and dsBmih the header it was created
// with.
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

// lbHatch is pointer-sized, so it can hold either an HS_ value or a bitmap handle, depending on
// lbStyle.
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// The pen width is read from lopnWidth.x.
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

// SourceConstantAlpha scales the whole source, 255 leaving it as it is; with AC_SRC_ALPHA each
// pixel's own alpha is also applied.
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
using PBLENDFUNCTION = BLENDFUNCTION*;

using COLOR16 = USHORT;
// Channels are 16-bit with the colour in the high byte: an 8-bit value of 0x80 is written as
// 0x8000.
struct TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
};
using PTRIVERTEX = TRIVERTEX*;
// Both members are indices into the TRIVERTEX array passed to GradientFill, not coordinates.
struct GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
};
struct GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
};

// Device contexts and their state.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// SaveDC returns a level that RestoreDC accepts; a negative level in RestoreDC counts back from
// the newest save.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);
// Returns the object of the same kind that was selected before; callers select it back before they
// delete their own object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
HGDIOBJ GetStockObject(int which);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
// Each plain name is an inline wrapper that forwards to its narrow ("A") form; there are no wide
// forms.
inline int GetObject(HGDIOBJ obj, int size, LPVOID out) { return GetObjectA(obj, size, out); }
DWORD GetObjectType(HGDIOBJ obj);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC hdc, LPPOINT out);
// Both convert the points in place, count entries in all.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count);
BOOL DPtoLP(HDC hdc, LPPOINT points, int count);
int GetDeviceCaps(HDC hdc, int index);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
BOOL GdiFlush();

// Objects.
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
inline HFONT CreateFontIndirect(const LOGFONTA* lf) { return CreateFontIndirectA(lf); }
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                  DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face);
// Passes all fourteen arguments through in the same order.
inline HFONT CreateFont(int h, int w, int esc, int ori, int weight, DWORD it, DWORD ul, DWORD so,
                        DWORD cs, DWORD op, DWORD cp, DWORD q, DWORD pf, LPCSTR face) {
  return CreateFontA(h, w, esc, ori, weight, it, ul, so, cs, op, cp, q, pf, face);
}
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// planes must be 1; 1 bit per pixel makes a monochrome bitmap (rows padded
// to 16 bits, most significant bit first), 24 or 32 a colour bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// Takes width, height, planes, bits per pixel and pixel data from the BITMAP fields instead of
// separate arguments.
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// 24- and 32-bit BI_RGB sections; `bits` receives the pixel memory, rows
// bottom-up when biHeight > 0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
// size is a byte count for the data in out.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID out);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// start and lines choose the scan lines to copy; info describes the layout wanted in bits.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage);
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int src_x, int src_y,
                      UINT start_scan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
// Unlike SetDIBitsToDevice, takes both a source and a destination size plus a raster operation.
int StretchDIBits(HDC hdc, int x, int y, int w, int h, int src_x, int src_y, int src_w, int src_h,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Blits and pixels.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int src_x, int src_y, DWORD rop);
// The source and destination sizes may differ; the stretch mode of dst is the setting that applies
// to scaling.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int src_x, int src_y, int src_w,
                int src_h, DWORD rop);
// Combines the selected brush with the destination; there is no source DC.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// Copies with `key` (an exact colour) left out.
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int src_x, int src_y, int src_w,
                    int src_h, UINT key);
// Source and destination sizes may differ as in StretchBlt; the blend is passed by value.
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int src_x, int src_y, int src_w,
                int src_h, BLENDFUNCTION blend);
BOOL GradientFill(HDC hdc, PTRIVERTEX vertices, ULONG vertex_count, PVOID mesh, ULONG mesh_count,
                  ULONG mode);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// Like SetPixel, but answers with success or failure instead of a colour.
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

// Lines and shapes, drawn with the selected pen and brush.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// Draws with the selected pen from the current position set by MoveToEx, and moves that position
// to (x, y).
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT out);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// width and height give the size of the ellipse that rounds the corners.
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);

// Regions and clipping.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
// dst may be the same handle as a or b; the result is a region kind such as NULLREGION.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
int GetRgnBox(HRGN rgn, LPRECT out);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
BOOL PaintRgn(HDC hdc, HRGN rgn);
BOOL InvertRgn(HDC hdc, HRGN rgn);
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
// 1 with a copy of the clip region in `rgn`, 0 when the DC has none.
int GetClipRgn(HDC hdc, HRGN rgn);
// Returns a region kind and the bounds of the clip area in out.
int GetClipBox(HDC hdc, LPRECT out);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rc);

// Text ("ANSI" = GBK bytes).
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  return TextOutA(hdc, x, y, text, length);
}
// dx, when not null, gives the advance of each character in turn; rc is used with ETO_OPAQUE and
// ETO_CLIPPED.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT length,
                 const INT* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text,
                       UINT length, const INT* dx) {
  return ExtTextOutA(hdc, x, y, options, rc, text, length, dx);
}
// Measures in the font selected in the DC, without drawing.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE out);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, LPSIZE out) {
  return GetTextExtentPoint32A(hdc, text, length, out);
}
// Also forwards to the 32 form, so the two extent calls give the same size.
inline BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int length, LPSIZE out) {
  return GetTextExtentPoint32A(hdc, text, length, out);
}
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRIC out);
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC out) { return GetTextMetricsA(hdc, out); }
// Copies the face name of the selected font into out, at most size bytes.
int GetTextFaceA(HDC hdc, int size, LPSTR out);

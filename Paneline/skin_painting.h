// Drawing helpers of the skinned controls: framed images drawn as a nine
// grid (corners unscaled, edges and centre stretched), plain, colour-keyed
// or blended at a constant alpha; the bands of state images; colour mixing;
// image copies. An empty image draws nothing.
#pragma once
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

// Draws `srcRect` of `image` into `dstRect`; `margins` holds the four border
// widths (left, top, right, bottom).
void DrawNineGrid(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins);
// The nine grid with `transparent` pixels left out.
void DrawNineGridTransparent(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins,
                             COLORREF transparent);
// The nine grid blended over what `dst` shows at a constant `alpha`;
// `transparent` pixels, and pixels that blend to exact black, leave `dst`
// as it was.
void DrawNineGridMasked(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins,
                        COLORREF transparent, BYTE alpha);

// Tiles `image` unscaled (SRCCOPY) from (left, top) in steps of its size
// while a tile starts left of `right` and above `bottom`. Tiles are drawn
// whole: the caller's clipping (or the buffer DC's size) cuts the last ones.
void TileSkinImage(CDC* dst, CImage* image, int left, int top, int right, int bottom);

// Band `index` of `count` equal bands stacked from the top of `image`; a
// count of 0 counts as 1. Spare rows at the bottom are never part of a band.
CRect* GetStateImageRect(CRect* out, CImage* image, UINT count, int index);

// Each channel (from × (255 − weight) + to × weight) / 255.
COLORREF BlendColor(COLORREF* from, COLORREF* to, BYTE weight);

// Makes `target` an independent copy of `source`; nothing when `source` is empty.
void CopySkinImage(CImage* source, CImage* target);

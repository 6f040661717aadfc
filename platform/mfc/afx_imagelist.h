// CImageList: the framework's wrapper of an image list handle.
#pragma once
#include "platform/gui/image_list.h"
#include "platform/mfc/afx_gdi.h"

// Copying is disabled, so an image list is shared by pointer; FromHandle hands out the permanent
// object for a handle when one exists.
class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)

 public:
  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
  HIMAGELIST GetSafeHandle() const;
  static CImageList* PASCAL FromHandle(HIMAGELIST list);
  // Unlike FromHandle, this gives null for a handle that no object has attached and never creates
  // a temporary.
  static CImageList* PASCAL FromHandlePermanent(HIMAGELIST list);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // A strip bitmap of images cx wide; `mask` colour is see-through.
  BOOL Create(UINT bitmap_id, int cx, int grow, COLORREF mask);
  BOOL DeleteImageList();
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  // dc is dereferenced and must not be null; style is an ILD_ flag such as ILD_NORMAL or
  // ILD_TRANSPARENT.
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) {
    return ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style);
  }
  // A zero size draws the whole image; bk and fg accept CLR_NONE or CLR_DEFAULT as well as
  // colours.
  BOOL DrawEx(CDC* dc, int index, POINT pt, SIZE size, COLORREF bk, COLORREF fg, UINT style) {
    return ImageList_DrawEx(m_hImageList, index, dc->m_hDC, pt.x, pt.y, size.cx, size.cy, bk, fg, style);
  }
  // ImageList_GetIcon makes a new icon, which the caller must free with DestroyIcon.
  HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
  COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  BOOL GetImageInfo(int index, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, index, info); }
};

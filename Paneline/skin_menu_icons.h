// Icon sets of the skinned menus. A set holds one image list in which entry
// k owns three images: 3k as loaded, 3k+1 dimmed, 3k+2 grey; lookups return
// 3k or -1. Sets are shared by every CSkinMenu through
// CSkinMenu::m_pSharedMenuIcons and counted: each menu item holding an icon
// keeps one reference, and a set leaves the shared list and deletes itself
// when its last reference goes (callers test for a null set first).
//
// CSkinMenuIcons loads a toolbar resource (RT_TOOLBAR words [version, width,
// height, count n, n ids, 0 = separator], with the bitmap of the same name
// as its image strip), a toolbar-information array (words [bitmap id, width,
// height, ids..., 0]) or one bitmap strip. CSkinMenuBitmaps grows one entry
// at a time from single bitmaps or icons, each with its own mask colour.
#pragma once
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinMenuIcons : public CObject {
  DECLARE_DYNAMIC(CSkinMenuIcons)

 public:
  CSkinMenuIcons();
  ~CSkinMenuIcons() override;
  CSkinMenuIcons(const CSkinMenuIcons&) = delete;
  CSkinMenuIcons& operator=(const CSkinMenuIcons&) = delete;

  int AddRef();
  // At 0 the set leaves the shared list and deletes itself.
  int Release();
  // A string name is copied; an integer identifier (or null) is kept as it is.
  void SetResourceName(LPCSTR name);
  BOOL GetIconSize(int* cx, int* cy);
  CSize GetIconSize();

  // The later of two entries with the same command wins.
  virtual int FindIndex(UINT id);
  // Rebuilds the dimmed and grey images against the new system colours.
  virtual void OnSysColorChange();
  virtual BOOL LoadToolBar(WORD* info, DWORD maskColor);
  virtual BOOL LoadToolBar(LPCSTR name, HINSTANCE module);
  virtual BOOL DoMatch(WORD* info, DWORD maskColor);
  virtual BOOL DoMatch(LPCSTR name, HINSTANCE module);
  // Replaces the image list by the bitmap strip `name`, cut into cx x cy tiles.
  virtual BOOL LoadBitmapA(int cx, int cy, LPCSTR name, HINSTANCE module);
  // The dimmed (grey) form of `icon`: appended with index -1, else replacing
  // image `index`. Returns its index or -1.
  virtual int AddGloomIcon(HICON icon, int index = -1);
  virtual int AddGrayIcon(HICON icon, int index = -1);
  // Turns a list of plain images into the three-image layout.
  virtual BOOL MakeImages();

  LPSTR m_lpszResourceName = nullptr;
  HINSTANCE m_hInst = nullptr;
  DWORD m_crMask = 0xFFFFFFFF;
  CImageList m_IconsList;
  CDWordArray m_CommandIDs;
  int m_nRefCount = 0;

 protected:
  int AddEffectIcon(HICON icon, int index, COLORREF (*effect)(COLORREF pixel, COLORREF bar));
  // Appends the dimmed and grey forms of image `first`; on failure takes
  // back whatever was added from `first` on.
  BOOL AddVariants(int first);
  // Size rule of a new entry: the list is made with the first entry's size,
  // later entries must have it.
  BOOL FitsOrCreateList(int cx, int cy);
};

class CSkinMenuBitmaps : public CSkinMenuIcons {
  DECLARE_DYNAMIC(CSkinMenuBitmaps)

 public:
  CSkinMenuBitmaps();
  ~CSkinMenuBitmaps() override;

  // A bitmap resource for a command; a command already held returns its
  // entry at once, whatever the mask colour.
  int Add(UINT id, DWORD maskColor);
  // An icon for a command, replacing the images of the command's entry; id 0
  // always appends. The caller keeps the icon.
  int Add(HICON icon, UINT id = 0);
  // An anonymous bitmap (command 0). The caller keeps the bitmap.
  int Add(CBitmap* bitmap, DWORD maskColor);
  void OnSysColorChange() override;

  CDWordArray m_MaskColors;
};

// A bitmap resource loaded as it is (no colour mapping); null when missing.
// A null module means the module that holds the resource.
HBITMAP LoadResourceBitmap(LPCSTR name, HINSTANCE module);
// The colour-table size of a bitmap header (16 for a 16-colour bitmap).
WORD GetBitmapColorCount(LPBITMAPINFOHEADER header);

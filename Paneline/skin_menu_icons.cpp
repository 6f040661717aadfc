/*
 * Loads the images of the skinned menus into one CImageList per set and keeps that list in
 * three-image form. LoadToolBar and OnSysColorChange load a whole bitmap strip through
 * LoadBitmapA, and MakeImages then rebuilds it so that plain image i becomes images 3i, 3i+1 and
 * 3i+2. CSkinMenuBitmaps adds one entry at a time: FitsOrCreateList checks the size, then the
 * plain image goes in, then AddVariants adds the other two. The entry's command and mask are
 * recorded only after that succeeds. AddRef and Release count the users of a set and take it out
 * of CSkinMenu::m_pSharedMenuIcons before deleting it.
 */
#include "Paneline/skin_menu_icons.h"

#include <cstring>

#include "Paneline/skin_menu.h"
#include "Paneline/skin_menu_drawing.h"

// Gives both classes MFC run-time class information, so IsKindOf can tell a CSkinMenuBitmaps apart
// from a plain set.
IMPLEMENT_DYNAMIC(CSkinMenuIcons, CObject)
IMPLEMENT_DYNAMIC(CSkinMenuBitmaps, CSkinMenuIcons)

namespace {

constexpr UINT kIconListFlags = ILC_COLORDDB | ILC_MASK;  // 0xFF

// An integer resource identifier travels in the pointer with its high bits zero, and
// IS_INTRESOURCE detects that. This test decides whether a name is copied, freed and compared with
// strcmp.
bool is_string(LPCSTR name) { return name && !IS_INTRESOURCE(name); }

// The three images of an entry: dimmed and grey from the image as loaded.
COLORREF gloom(COLORREF pixel, COLORREF) { return DarkenColor(50, pixel); }
// The grey image is the pixel turned grey, lightened, then passed with the current menu-bar colour
// through MixColor86, so it changes whenever the bar colour does.
COLORREF gray(COLORREF pixel, COLORREF bar) { return MixColor86(LightenColor(100, GrayColor(pixel)), bar); }

}  // namespace

// ---- Free functions ------------------------------------------------------------------------------

HBITMAP LoadResourceBitmap(LPCSTR name, HINSTANCE module) {
  // With no module given, MFC's resource chain is searched for the module that holds the bitmap.
  if (!module) module = AfxFindResourceHandle(name, RT_BITMAP);
  HRSRC res = ::FindResourceA(module, name, RT_BITMAP);
  if (!res) return nullptr;
  HGLOBAL global = ::LoadResource(module, res);
  // Loading and locking only prove that the resource data is present. The bitmap itself is then
  // built by LoadBitmapA from the same module and name.
  if (!global || !::LockResource(global)) return nullptr;
  ::FreeResource(global);
  return ::LoadBitmapA(module, name);
}

// A non-zero biClrUsed wins over the bit depth. With biClrUsed 0, a 4-bit header gives 16, while
// 16-, 24- and 32-bit headers give 0 because they carry no colour table.
WORD GetBitmapColorCount(LPBITMAPINFOHEADER header) {
  if (header->biClrUsed) return WORD(header->biClrUsed);
  switch (header->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// ---- CSkinMenuIcons ------------------------------------------------------------------------------

CSkinMenuIcons::CSkinMenuIcons() = default;

// Passing null frees a copied string name and leaves nothing for a later reload to use.
CSkinMenuIcons::~CSkinMenuIcons() {
  SetResourceName(nullptr);
  m_CommandIDs.RemoveAll();
  m_IconsList.DeleteImageList();
}

int CSkinMenuIcons::AddRef() { return ++m_nRefCount; }

// The set removes itself from the shared list before it is deleted, so that list never keeps a
// pointer to a freed set.
int CSkinMenuIcons::Release() {
  if (--m_nRefCount > 0) return m_nRefCount;
  if (auto* shared = CSkinMenu::m_pSharedMenuIcons)
    if (POSITION pos = shared->Find(this)) shared->RemoveAt(pos);
  delete this;
  return 0;
}

// The old name is deleted only when it was a heap copy. Integer identifiers were never allocated.
void CSkinMenuIcons::SetResourceName(LPCSTR name) {
  if (is_string(m_lpszResourceName)) delete[] m_lpszResourceName;
  if (is_string(name)) {
    m_lpszResourceName = new char[std::strlen(name) + 1];
    std::strcpy(m_lpszResourceName, name);
  } else {
    m_lpszResourceName = const_cast<LPSTR>(name);
  }
}

// Without an image list this returns FALSE, so the CSize overload reports 0 x 0.
BOOL CSkinMenuIcons::GetIconSize(int* cx, int* cy) {
  return m_IconsList.m_hImageList ? ImageList_GetIconSize(m_IconsList.m_hImageList, cx, cy) : FALSE;
}

CSize CSkinMenuIcons::GetIconSize() {
  int cx = 0, cy = 0;
  return GetIconSize(&cx, &cy) ? CSize(cx, cy) : CSize(0, 0);
}

// Entry k starts at image 3k. With commands {10, 20, 10}, FindIndex(10) stops at k = 2 and returns
// 6.
int CSkinMenuIcons::FindIndex(UINT id) {
  for (INT_PTR k = m_CommandIDs.GetUpperBound(); k >= 0; --k)
    if (m_CommandIDs[k] == id) return int(3 * k);
  return -1;
}

// Only a set that was loaded from a named resource can be reloaded. The strip is read again at the
// current tile size and cut into triples again, so the dimmed and grey images pick up the new
// colours while the command list stays as it is.
void CSkinMenuIcons::OnSysColorChange() {
  if (!m_lpszResourceName || !m_IconsList.m_hImageList) return;
  CSize size = GetIconSize();
  if (LoadBitmapA(size.cx, size.cy, m_lpszResourceName, m_hInst)) MakeImages();
}

// AddMasked cuts the strip into cx-wide images and treats pixels of m_crMask as transparent. The
// list keeps its own copy of the bitmap, so the loaded bitmap is deleted here.
BOOL CSkinMenuIcons::LoadBitmapA(int cx, int cy, LPCSTR name, HINSTANCE module) {
  HBITMAP bitmap = LoadResourceBitmap(name, module);
  if (!bitmap) return FALSE;
  m_IconsList.DeleteImageList();
  m_IconsList.Create(cx, cy, kIconListFlags, 0, 10);
  ImageList_AddMasked(m_IconsList.m_hImageList, bitmap, m_crMask);
  ::DeleteObject(bitmap);
  return TRUE;
}

// The name and module are recorded as given, even when the module is null, so that DoMatch and
// OnSysColorChange can see them later. If the search fails, the application's resource handle is
// tried as well.
BOOL CSkinMenuIcons::LoadToolBar(LPCSTR name, HINSTANCE module) {
  SetResourceName(name);
  m_hInst = module;
  if (!module) module = AfxFindResourceHandle(name, RT_TOOLBAR);
  HRSRC res = ::FindResourceA(module, name, RT_TOOLBAR);
  if (!res && module != AfxGetResourceHandle()) {
    module = AfxGetResourceHandle();
    res = ::FindResourceA(module, name, RT_TOOLBAR);
  }
  if (!res) return FALSE;
  HGLOBAL global = ::LoadResource(module, res);
  const auto* words = static_cast<const WORD*>(global ? ::LockResource(global) : nullptr);
  if (!words) return FALSE;
  // Each item takes two bytes after the eight-byte header. A toolbar of 5 items therefore needs at
  // least 18 bytes.
  DWORD size = ::SizeofResource(module, res);
  BOOL result = FALSE;
  // The header and the item list must lie within the resource.
  if (size >= 8 && size >= 8 + 2 * DWORD(words[3]) && LoadBitmapA(words[1], words[2], name, module)) {
    // Zero identifiers are separators and have no image in the strip. Items [100, 0, 101] give
    // commands {100, 101}, whose entries then start at images 0 and 3.
    m_CommandIDs.RemoveAll();
    for (WORD i = 0; i < words[3]; ++i)
      if (words[4 + i]) {
        m_CommandIDs.Add(words[4 + i]);
        result = TRUE;
      }
    // Only a freshly loaded strip is cut into triples; an old list already is.
    MakeImages();
  }
  ::FreeResource(global);
  // This stays FALSE when every item is a separator, even though the bitmap was loaded.
  return result;
}

// The mask colour is set first because LoadBitmapA reads m_crMask. The identifier list ends at its
// first zero, so this form has no separators.
BOOL CSkinMenuIcons::LoadToolBar(WORD* info, DWORD maskColor) {
  m_crMask = maskColor;
  if (!info || !LoadBitmapA(info[1], info[2], MAKEINTRESOURCE(info[0]), nullptr)) return FALSE;
  SetResourceName(MAKEINTRESOURCE(info[0]));
  m_CommandIDs.RemoveAll();
  BOOL result = FALSE;
  for (WORD* id = info + 3; *id; ++id) {
    m_CommandIDs.Add(*id);
    result = TRUE;
  }
  MakeImages();
  return result;
}

// A match needs the same module and the same kind of name. Integer identifiers are compared by
// value and strings by content.
BOOL CSkinMenuIcons::DoMatch(LPCSTR name, HINSTANCE module) {
  if (module != m_hInst || !name || !m_lpszResourceName) return FALSE;
  if (is_string(name) != is_string(m_lpszResourceName)) return FALSE;
  if (!is_string(name)) return name == m_lpszResourceName;
  return std::strcmp(name, m_lpszResourceName) == 0;
}

// Each recorded command must equal the word at the same place in the array. A zero reached before
// the set's count ends the match with FALSE.
BOOL CSkinMenuIcons::DoMatch(WORD* info, DWORD maskColor) {
  if (maskColor != m_crMask || !info || !info[0]) return FALSE;
  if (is_string(m_lpszResourceName) || m_lpszResourceName != MAKEINTRESOURCE(info[0])) return FALSE;
  for (INT_PTR k = 0; k < m_CommandIDs.GetSize(); ++k)
    if (!info[3 + k] || info[3 + k] != m_CommandIDs[k]) return FALSE;
  return TRUE;
}

// The plain list is moved into a local list and a new list of the same size is filled from it.
// Four plain images become twelve. An empty or missing list is left as it is and gives FALSE.
BOOL CSkinMenuIcons::MakeImages() {
  int n = m_IconsList.m_hImageList ? m_IconsList.GetImageCount() : 0;
  if (n == 0) return FALSE;
  CSize size = GetIconSize();
  CImageList plain;
  plain.Attach(m_IconsList.Detach());
  m_IconsList.Create(size.cx, size.cy, kIconListFlags, 0, 10);
  for (int i = 0; i < n; ++i) {
    HICON icon = plain.ExtractIcon(i);
    m_IconsList.Add(icon);
    AddGloomIcon(icon, -1);
    AddGrayIcon(icon, -1);
    ::DestroyIcon(icon);
  }
  plain.DeleteImageList();
  return TRUE;
}

int CSkinMenuIcons::AddGloomIcon(HICON icon, int index) { return AddEffectIcon(icon, index, &gloom); }
int CSkinMenuIcons::AddGrayIcon(HICON icon, int index) { return AddEffectIcon(icon, index, &gray); }

// GetIconInfo hands back copies of the icon's colour and mask bitmaps, which belong to the caller.
// Only the colour bitmap is rewritten, pixel by pixel over the list's icon size, so the mask and
// its transparency stay the same. Both copies are deleted once they are in the list.
int CSkinMenuIcons::AddEffectIcon(HICON icon, int index, COLORREF (*effect)(COLORREF, COLORREF)) {
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return -1;
  CSize size = GetIconSize();
  COLORREF bar = CSkinMenu::GetMenuBarColor(nullptr);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(mem, info.hbmColor);
  for (int x = 0; x < size.cx; ++x)
    for (int y = 0; y < size.cy; ++y) ::SetPixelV(mem, x, y, effect(::GetPixel(mem, x, y), bar));
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  int result;
  // An index of -1 appends the image. Any other index replaces that image and is returned, or -1
  // if the replace fails.
  if (index == -1) {
    result = ImageList_Add(m_IconsList.m_hImageList, info.hbmColor, info.hbmMask);
  } else {
    result = ImageList_Replace(m_IconsList.m_hImageList, index, info.hbmColor, info.hbmMask) ? index : -1;
  }
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return result;
}

// The rollback also removes the plain image at `first`. If the plain image sits at 9 and the
// dimmed one at 10 but the grey one fails, images 10 and 9 are both removed.
BOOL CSkinMenuIcons::AddVariants(int first) {
  HICON icon = m_IconsList.ExtractIcon(first);
  bool ok = icon && AddGloomIcon(icon, -1) >= 0 && AddGrayIcon(icon, -1) >= 0;
  if (icon) ::DestroyIcon(icon);
  if (ok) return TRUE;
  while (m_IconsList.GetImageCount() > first) m_IconsList.Remove(m_IconsList.GetImageCount() - 1);
  return FALSE;
}

// Sizes that do not match give FALSE, so every entry in one list keeps the same size.
BOOL CSkinMenuIcons::FitsOrCreateList(int cx, int cy) {
  if (m_IconsList.m_hImageList) {
    CSize size = GetIconSize();
    return size.cx == cx && size.cy == cy;
  }
  return m_IconsList.Create(cx, cy, kIconListFlags, 0, 10);
}

// ---- CSkinMenuBitmaps ----------------------------------------------------------------------------

CSkinMenuBitmaps::CSkinMenuBitmaps() = default;
CSkinMenuBitmaps::~CSkinMenuBitmaps() = default;

// An entry's id and mask are recorded only once its three images are in, so
// a failed add leaves the set as it was.
int CSkinMenuBitmaps::Add(UINT id, DWORD maskColor) {
  // A command already held is returned before anything is loaded. Because the list's size must
  // equal the whole bitmap's size, the bitmap becomes a single image.
  int found = FindIndex(id);
  if (found >= 0) return found;
  CBitmap bitmap;
  if (!bitmap.Attach(LoadResourceBitmap(MAKEINTRESOURCE(id), nullptr))) return -1;
  BITMAP bm{};
  if (!bitmap.GetBitmap(&bm) || !FitsOrCreateList(bm.bmWidth, bm.bmHeight)) return -1;
  int i = ImageList_AddMasked(m_IconsList.m_hImageList, bitmap, maskColor);
  if (i < 0 || !AddVariants(i)) return -1;
  m_MaskColors.Add(maskColor);
  m_CommandIDs.Add(id);
  return i;
}

// The icon's bitmaps are read only for their size and are freed at once. The replace path rewrites
// the entry's three images in place and leaves its command and mask record untouched.
int CSkinMenuBitmaps::Add(HICON icon, UINT id) {
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return -1;
  ::DeleteObject(info.hbmMask);
  BITMAP bm{};
  ::GetObjectA(info.hbmColor, sizeof bm, &bm);
  ::DeleteObject(info.hbmColor);
  if (!FitsOrCreateList(bm.bmWidth, bm.bmHeight)) return -1;
  int found = id ? FindIndex(id) : -1;
  if (found >= 0) {
    if (m_IconsList.Replace(found, icon) < 0 || AddGloomIcon(icon, found + 1) < 0 || AddGrayIcon(icon, found + 2) < 0)
      return -1;
    return found;
  }
  int i = m_IconsList.Add(icon);
  if (i < 0 || !AddVariants(i)) return -1;
  m_MaskColors.Add(0xFFFFFFFF);
  m_CommandIDs.Add(id);
  return i;
}

// The entry is recorded under command 0, so a lookup by command cannot reach it. Add(HICON, 0)
// skips the lookup altogether.
int CSkinMenuBitmaps::Add(CBitmap* bitmap, DWORD maskColor) {
  BITMAP bm{};
  if (!bitmap || !bitmap->GetBitmap(&bm) || !FitsOrCreateList(bm.bmWidth, bm.bmHeight)) return -1;
  int i = ImageList_AddMasked(m_IconsList.m_hImageList, *bitmap, maskColor);
  if (i < 0 || !AddVariants(i)) return -1;
  m_MaskColors.Add(maskColor);
  m_CommandIDs.Add(0);
  return i;
}

// Unlike the base class, no resource is reloaded here. Each entry's dimmed and grey images are
// rebuilt in place from its plain image at 3k.
void CSkinMenuBitmaps::OnSysColorChange() {
  for (INT_PTR k = 0; k < m_CommandIDs.GetSize(); ++k) {
    HICON icon = m_IconsList.ExtractIcon(int(3 * k));
    AddGloomIcon(icon, int(3 * k + 1));
    AddGrayIcon(icon, int(3 * k + 2));
    ::DestroyIcon(icon);
  }
}

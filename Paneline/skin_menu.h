// CSkinMenu: an owner-drawn menu. Every item is made owner-drawn and carries
// a record of its own (CSkinMenuItemData), so that the library measures and
// paints it; position i of the menu carries record i (SynchronizeMenu keeps
// it so), and every item is owner-drawn except bitmap items. How an item is
// measured and painted is decided by the active menu theme (menu_theme.h),
// which names one of the item styles (skin_menu_styles.cpp). The
// process-wide settings here (draw mode, border on every popup, menu
// colours) are also what the popup-menu hook consults for menus the library
// did not build.
//
// The menu owns its records and the CSkinMenu objects of the sub-menus it
// made (LoadMenuA, AppendODPopupMenu); DestroyMenu frees them. Icons come
// from the shared, counted icon sets of skin_menu_icons.h.
#pragma once
#include <functional>

#include "Paneline/skin_menu_drawing.h"
#include "Paneline/skin_menu_icons.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CMenuTheme;
class CSkinManager;

class CSkinMenuItemData : public CObject {
  DECLARE_DYNAMIC(CSkinMenuItemData)

 public:
  CSkinMenuItemData() = default;
  ~CSkinMenuItemData() override;
  CSkinMenuItemData(const CSkinMenuItemData&) = delete;
  CSkinMenuItemData& operator=(const CSkinMenuItemData&) = delete;

  LPCSTR GetString() const { return m_szMenuText; }
  void SetString(LPCSTR text) { m_szMenuText = text ? text : ""; }
  // Holds one reference to `icons` (null allowed), releasing the previous set.
  void SetIcons(CSkinMenuIcons* icons);
  BOOL IsTitle() const { return m_nTitleFlags & 1; }
  BOOL IsSeparator() const { return m_nFlags & MF_SEPARATOR; }

  CString m_szMenuText;
  UINT m_nTitleFlags = 0;
  UINT m_nFlags = 0;
  UINT m_nID = 0;  // a popup's sub-menu handle; 0 for separators
  int m_nSyncFlag = 0;
  CSkinMenuIcons* m_pMenuIcon = nullptr;
  int m_nMenuIconOffset = -1;
  DWORD_PTR m_pData = 0;
};

class CSkinMenu : public CMenu {
  DECLARE_DYNAMIC(CSkinMenu)

 public:
  // Which neighbour RemoveMenu (text, which) removes.
  enum ESeperator { NONE = 0, HEAD = 1, TAIL = 2, BOTH = 3 };

  explicit CSkinMenu(HMENU parent = nullptr);
  ~CSkinMenu() override;

  // ---- Loading ----
  virtual BOOL LoadMenuA(int id);
  virtual BOOL LoadMenuA(LPCSTR name);
  // Takes `menu` over as a menu bar, its sub-menus as popups.
  virtual BOOL LoadMenuA(HMENU menu);
  virtual BOOL DestroyMenu();

  // ---- Owner-drawn items ----
  BOOL AppendMenuA(UINT flags, UINT id = 0, LPCSTR text = nullptr, int iconId = -1);
  BOOL AppendMenuA(UINT flags, UINT id, LPCSTR text, CImageList* list, int index);
  BOOL AppendMenuA(UINT flags, UINT id, LPCSTR text, CBitmap* bitmap);
  BOOL InsertMenuA(UINT position, UINT flags, UINT id = 0, LPCSTR text = nullptr, int iconId = -1);
  BOOL InsertMenuA(UINT position, UINT flags, UINT id, LPCSTR text, CImageList* list, int index);
  BOOL InsertMenuA(UINT position, UINT flags, UINT id, LPCSTR text, CBitmap* bitmap);
  BOOL AppendODMenu(LPCSTR text, UINT flags = MF_OWNERDRAW, UINT id = 0, int iconId = -1);
  BOOL AppendODMenu(LPCSTR text, UINT flags, UINT id, CBitmap* bitmap);
  BOOL AppendODMenu(LPCSTR text, UINT flags, UINT id, CImageList* list, int index);
  BOOL AppendODMenu(LPCSTR text, UINT flags, UINT id, CSkinMenuIcons* icons, int index);
  BOOL InsertODMenu(UINT position, LPCSTR text, UINT flags = MF_OWNERDRAW, UINT id = 0, int iconId = -1);
  BOOL InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CBitmap* bitmap);
  BOOL InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CImageList* list, int index);
  BOOL InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CSkinMenuIcons* icons, int index);
  // A new sub-menu sharing this menu's check marks, appended as `text`.
  CSkinMenu* AppendODPopupMenu(LPCSTR text);

  // ---- Changing items ----
  BOOL ModifyODMenu(UINT position, UINT flags, UINT id, LPCSTR text);
  BOOL ModifyODMenu(UINT position, UINT flags, UINT id, const CBitmap* bitmap);
  BOOL ModifyODMenu(LPCSTR text, UINT id, int iconId);
  BOOL ModifyODMenu(LPCSTR text, UINT id, CSkinMenuIcons* icons, int index);
  BOOL ModifyODMenu(LPCSTR text, UINT id, CImageList* list, int index);
  BOOL ModifyODMenu(LPCSTR text, UINT id, CBitmap* bitmap);
  BOOL ModifyODMenu(LPCSTR text, UINT id, COLORREF fill, COLORREF border, int hatch = -1);
  BOOL ModifyODMenu(LPCSTR text, LPCSTR itemText, int iconId = -1);
  // Renames an item, keeping it grayed or checked as it was.
  BOOL SetMenuText(UINT id, CString text, UINT flags = MF_BYPOSITION);
  BOOL GetMenuText(UINT id, CString& text, UINT flags = MF_BYPOSITION);
  BOOL SetItemData(UINT item, DWORD_PTR value, BOOL byPosition = FALSE);
  BOOL SetItemDataPtr(UINT item, void* value, BOOL byPosition = FALSE);
  // The item's value, or 0xFFFFFFFF when the item has no record.
  DWORD GetItemData(UINT item, BOOL byPosition = FALSE) const;
  void* GetItemDataPtr(UINT item, BOOL byPosition = FALSE) const;
  BOOL SetMenuData(DWORD_PTR value);
  BOOL SetMenuDataPtr(void* value);
  DWORD_PTR GetMenuData() const { return m_pData; }
  void* GetMenuDataPtr() const { return reinterpret_cast<void*>(m_pData); }

  // ---- Removing items ----
  BOOL RemoveMenu(UINT item, UINT flags);
  BOOL DeleteMenu(UINT item, UINT flags);
  // Removes the item `text` or its neighbours; returns its position or -1.
  int RemoveMenu(LPCSTR text, ESeperator which);

  // ---- Lookups ----
  CMenu* GetSubMenu(int position) const;
  CMenu* GetSubMenu(LPCSTR text) const;
  int GetMenuPosition(LPCSTR text);
  static CMenu* FindPopupMenuFromID(CMenu* menu, UINT id);
  static CMenu* FindPopupMenuFromID(HMENU menu, UINT id);
  static CMenu* FindPopupMenuFromIDData(CMenu* menu, UINT id, DWORD_PTR data);
  static CMenu* FindPopupMenuFromIDData(HMENU menu, UINT id, DWORD_PTR data);

  // ---- Icons and check marks ----
  void SetIconSize(int cx, int cy);
  BOOL LoadToolBar(LPCSTR name, HINSTANCE module = nullptr);
  BOOL LoadToolBar(UINT id, HINSTANCE module = nullptr);
  BOOL LoadToolBar(WORD* iconInfo, COLORREF transparent = CLR_NONE);
  BOOL LoadToolBars(const UINT* ids, int count, HINSTANCE module = nullptr);
  // The image of command `id` on toolbar `toolbarId`.
  BOOL LoadFromToolBar(UINT id, UINT toolbarId, int& imageIndex);
  void LoadCheckmarkBitmap(int unselectedId, int selectedId);
  BOOL AddBitmapToImageList(CImageList* list, UINT bitmapId);
  static HBITMAP LoadSysColorBitmap(int id);
  COLORREF SetBitmapBackground(COLORREF color);
  COLORREF GetBitmapBackground();

  // ---- Title ----
  BOOL SetMenuTitle(LPCSTR text, UINT titleFlags = 0);
  BOOL RemoveMenuTitle();
  static void SetMenuTitleFont(CFont* font);
  static void SetMenuTitleFont(LOGFONT* font);
  static LOGFONT GetMenuTitleFont() { return m_MenuTitleFont; }

  // ---- Settings ----
  // The theme registered for `mode` becomes active; -1 when there is none
  // (nothing changes) or none was active before, else the previous mode.
  static UINT SetMenuDrawMode(UINT mode);
  static UINT GetMenuDrawMode();
  static BOOL SetSelectDisableMode(BOOL enable);
  static BOOL GetSelectDisableMode() { return m_bSelectDisable; }
  static BOOL SetXpBlendig(BOOL enable);
  static BOOL GetXpBlendig() { return m_bEnableXpBlending; }
  static BOOL SetNewMenuBorderAllMenu(BOOL all);
  static BOOL GetNewMenuBorderAllMenu() { return m_bNewMenuBorderAllMenu; }
  // Non-zero arguments replace the style value of their meaning.
  void SetMenuStyles(DWORD mixedBackground, DWORD filterMixed, DWORD textColor, DWORD selectColor,
                     DWORD selectFrameColor, DWORD menuBarColor, CSkinManager* manager);
  HMENU GetParent() const { return m_hParentMenu; }
  BOOL IsPopup() const { return m_bIsPopupMenu; }
  BOOL SetPopup(BOOL popup);
  const CRect& GetLastActiveMenuRect() const { return m_LastActiveMenuRect; }

  // ---- Colours ----
  // The menu's background brush colour, else the system's menu colour.
  static COLORREF GetMenuColor(HMENU menu = nullptr);
  static COLORREF GetMenuBarColor(HMENU menu = nullptr);
  static COLORREF GetMenuBarColorXP();
  static COLORREF GetMenuBarColor2003();

  // ---- Owner draw ----
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  virtual void DrawTitle(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  virtual BOOL EraseBkgnd(HWND hwnd, HDC dc);

  // ---- Host glue: a window calls these from its own handlers ----
  static BOOL OnMeasureItem(const MSG* msg);
  static void OnInitMenuPopup(HWND hwnd, CMenu* popup, UINT index, BOOL sysMenu);
  static LRESULT FindKeyboardShortcut(UINT ch, UINT flags, CMenu* menu);
  static void OnSysColorChange();
  // Marks the menu a popup and brings its records in step.
  virtual void OnInitMenuPopup();
  // Called by the menu hook when the popup window showing this menu goes.
  virtual BOOL OnUnInitPopupMenu();

  // ---- Item styles (chosen by the active theme) ----
  void MeasureItem_OldStyle(LPMEASUREITEMSTRUCT mis, BOOL isMenuBar);
  void MeasureItem_Icy(LPMEASUREITEMSTRUCT mis, BOOL isMenuBar);
  void MeasureItem_WinXP(LPMEASUREITEMSTRUCT mis, BOOL isMenuBar);
  void DrawItem_OldStyle(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  void DrawItem_Icy(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  void DrawItem_WinXP(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  void DrawItem_XP_2003(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  void DrawItem_SpecialStyle(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);
  void DrawMenuTitle(LPDRAWITEMSTRUCT dis, BOOL isMenuBar);

  static LOGFONT m_MenuTitleFont;
  static BOOL m_bEnableXpBlending;
  static BOOL m_bNewMenuBorderAllMenu;
  static BOOL m_bSelectDisable;
  static DWORD m_dwLastActiveItem;
  static CMenuTheme* m_pActMenuDrawing;
  // Every icon set made by any CSkinMenu; made on first use.
  static CTypedPtrList<CPtrList, CSkinMenuIcons*>* m_pSharedMenuIcons;

  // The records, in position order (read by tests and the styles).
  INT_PTR GetRecordCount() const { return m_MenuItemList.GetSize(); }
  CSkinMenuItemData* GetRecord(INT_PTR i) const { return static_cast<CSkinMenuItemData*>(m_MenuItemList[i]); }

 protected:
  CSkinMenuItemData* NewODMenu(UINT position, UINT flags, UINT id, LPCSTR text);
  void SynchronizeMenu();
  CSkinMenuItemData* FindMenuItem(UINT id);
  CSkinMenu* FindMenuOption(int id, int& position);
  CSkinMenu* FindMenuOption(LPCSTR text, int& position);
  CSkinMenu* FindAnotherMenuOption(int id, int& position, CArray<CSkinMenu*, CSkinMenu*>& menus,
                                   CArray<int, int&>& positions);
  CSkinMenuItemData* FindMenuList(UINT id);
  CSkinMenuItemData* CheckMenuItemData(DWORD_PTR data) const;
  void InitializeMenuList(int mark);
  void DeleteMenuList();
  BOOL Replace(UINT id, UINT newId);
  CSkinMenuIcons* GetMenuIcon(int& index, int bitmapId);
  CSkinMenuIcons* GetMenuIcon(int& index, UINT id, CImageList* list, int listIndex);
  CSkinMenuIcons* GetMenuIcon(int& index, CBitmap* bitmap);
  CSkinMenuIcons* GetToolbarIcons(UINT toolbarId, HINSTANCE module = nullptr);
  int SetMenuIcons(CSkinMenuIcons* icons);
  void ColorBitmap(CDC* dc, CBitmap& bitmap, CSize size, COLORREF fill, COLORREF border, int hatch);
  void SetLastMenuRect(HDC dc, LPRECT rect);
  BOOL IsMenuBar(HMENU menu = nullptr);
  static BOOL IsNewShell();

  // Shared by the owner-drawn insert forms and the text-and-icon changes.
  BOOL IconForCommand(UINT id, int iconId, CSkinMenuIcons** icons, int* index);
  void GrowIconSize(CSkinMenuIcons* icons);
  BOOL UpdateCommandPlaces(LPCSTR text, UINT id, CSkinMenuIcons* icons, int index);
  CSkinMenuIcons* AddToSharedBitmaps(int& index, const std::function<int(CSkinMenuBitmaps*)>& add);
  BOOL MakeOwnerDrawn(UINT position, CSkinMenuItemData* record);
  CSkinMenuItemData* RecordAt(int position) const;
  void DropRecord(CSkinMenuItemData* record);
  BOOL RemoveByPosition(UINT position, BOOL deleteSubMenu);

  // ---- Style helpers (skin_menu_styles.cpp) ----
  struct XpColumnStyle;
  struct ItemPaint;
  // The common start of an item painter: the record, the state, and where to
  // paint (off-screen for popup items). False when nothing more is to be
  // painted (no record, or a title, which DrawTitle painted).
  bool BeginItemPaint(LPDRAWITEMSTRUCT dis, BOOL isMenuBar, ItemPaint* paint);
  void MeasureItemWith(LPMEASUREITEMSTRUCT mis, BOOL isMenuBar, int style);
  // The state an item is drawn in (hot for a menu bar without open popup,
  // disabled items not selected unless allowed); sets the keyboard mark.
  UINT PrepareItemState(LPDRAWITEMSTRUCT dis, BOOL isMenuBar, BOOL* keyboardMark);
  void DrawXpIconColumn(CDC* dc, LPDRAWITEMSTRUCT dis, UINT state, const CRect& column, const XpColumnStyle& style);
  // The classic item painter; `icy` adds the shaded look of the Icy style.
  void DrawOldOrIcyItem(LPDRAWITEMSTRUCT dis, BOOL isMenuBar, BOOL icy);
  // Label (and shortcut, its right edge `shortcutInset` further left) in
  // `font` (null: the DC's font); a menu-bar label is centred.
  void DrawItemText(CDC* dc, CSkinMenuItemData* record, const CRect& rect, BOOL isMenuBar, COLORREF color,
                    HFONT font, int shortcutInset);
  void DrawOpenBarShadow(CDC* dc, const CRect& item, COLORREF bar);
  void DrawSpecialChar(CDC* dc, LPCRECT rect, char ch, BOOL bold);
  void DrawSpecialCharStyle(CDC* dc, LPCRECT rect, char ch, DWORD state);
  void DrawSpecial_OldStyle(CDC* dc, LPCRECT rect, UINT id, DWORD state);
  void DrawSpecial_WinXP(CDC* dc, LPCRECT rect, UINT id, DWORD state);
  BOOL Draw3DCheckmark(CDC* dc, CRect box, HBITMAP checked, HBITMAP unchecked, DWORD state);

  COLORREF m_crTextColor;
  COLORREF m_crSelectColor = RGB(50, 127, 205);
  COLORREF m_crSelectFrameColor = RGB(55, 49, 51);
  COLORREF m_crMixedBackground = 0;
  BOOL m_bFilterMixedBackground = FALSE;
  COLORREF m_crMenuBarColor = 0;
  CSkinManager* m_pSkinManager;
  CPtrArray m_MenuItemList;
  CArray<HMENU, HMENU> m_SubMenus;
  int m_iconX = 16;
  int m_iconY = 16;
  HWND m_hOwnerWnd = nullptr;
  COLORREF m_bitmapBackground = 0xFF000000;
  CImageList* m_checkmaps = nullptr;
  BOOL m_checkmapsshare = FALSE;
  int m_selectcheck = -1;
  int m_unselectcheck = -1;
  HMENU m_hParentMenu;
  BOOL m_bIsPopupMenu = TRUE;
  CRect m_LastActiveMenuRect;
  int m_nOpenPopups = 0;
  DWORD_PTR m_pData = 0;
};

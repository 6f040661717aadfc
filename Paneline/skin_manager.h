// The one object of the skinning library that knows the skin file: it reads
// the file's default fonts and colours, its named images, colours and fonts,
// loads the class-default descriptions and the named ones, binds controls to
// named descriptions, and re-skins live controls when another file is
// loaded.
//
// Control classes plug in by registering their kind (RegisterSkinClass,
// usually through PANELINE_REGISTER_SKIN_CLASS in the control's source): the
// manager then makes their descriptions and hands them their class default
// without knowing the classes in advance.
//
// The manager lives until the process ends; skinned controls must be gone
// before then (dialog members are), since a control detaches itself from
// the manager when it is destroyed.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Paneline/base_skin.h"
#include "Paneline/skin_color_filter.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CSkinObject;

// What the manager needs to know of one control class.
struct SkinClassEntry {
  // A new, unloaded description of the class's kind.
  CBaseSkin* (*createDescription)() = nullptr;
  // The class's SetDefaultSkin: a loaded description, or null for none.
  void (*setDefaultSkin)(CBaseSkin* skin) = nullptr;
};

class CSkinManager {
 public:
  static CSkinManager& instance();

  BOOL LoadSkin(CString path);
  void RemoveSkin();

  CImage* GetImage(CString name);
  COLORREF GetColor(CString name);
  HFONT GetFont(CString name);
  CString GetImagePath(CString name);

  void FillBackground(CWnd* wnd, CDC* dc);
  void FillBackgroundRect(RECT* rect, CDC* dc);

  void SetFilter(char hue, char saturation, char lightness);
  void FilterColor(COLORREF& color);
  void FilterImage(CImage& image, COLORREF keep);

  CFont* GetDefaultFont() { return &m_fontDefault; }
  CFont* GetDefaultBoldFont() { return &m_fontDefaultBold; }
  COLORREF GetDefaultBgColor() const { return m_clrBackground; }
  COLORREF GetDefaultTransColor() const { return m_clrTransparent; }
  COLORREF GetDefaultTextColor() const { return m_clrText; }
  COLORREF GetDefaultHotTextColor() const { return m_clrHotText; }
  COLORREF GetDefaultDisabledTextColor() const { return m_clrDisabledText; }
  COLORREF GetDefaultBorderColor() const { return m_clrBorder; }
  COLORREF GetDefaultHotBorderColor() const { return m_clrHotBorder; }
  COLORREF GetDefaultDisabledBorderColor() const { return m_clrDisabledBorder; }
  BOOL GetDefaultShowFocus() const { return m_bShowFocusRect; }

  // Registers the control class of a kind; a later registration of the same
  // kind replaces the earlier one, which is returned.
  static SkinClassEntry RegisterSkinClass(ESkinType type, const SkinClassEntry& entry);
  static SkinClassEntry GetSkinClass(ESkinType type);
  // The class-default section of a kind ("DefaultButton" for SKIN_BUTTON).
  static const char* DefaultSectionName(ESkinType type);

 private:
  friend class CSkinObject;
  friend class CSkinSectionReader;

  CSkinManager();
  ~CSkinManager();
  CSkinManager(const CSkinManager&) = delete;
  CSkinManager& operator=(const CSkinManager&) = delete;

  BOOL AttachSkin(CSkinObject* object, CString name);
  BOOL DetachSkin(CSkinObject* object);

  void CreateDefaultFonts();
  void ReadDefaultSection(const CString& path);
  void ReadImageSection(const CString& path, const CString& folder);
  void ReadColorSection(const CString& path);
  void ReadFontSection(const CString& path);
  void LoadClassDefaults(const CString& path);
  void ReloadNamedDescriptions(const CString& path);
  void ApplyToAttached(const CString& name, CBaseSkin* skin);
  // A picture of the skin that could not be read, at the path it was
  // opened by.
  void NoteUnreadablePicture(const CString& path);
  // One line on standard error for the skin, once, naming the first
  // picture that could not be read and how many could not so far.
  void SayUnreadablePictures();

  using DescriptionPtr = std::unique_ptr<CBaseSkin>;

  std::map<CString, DescriptionPtr> m_mapSkins;           // named descriptions
  std::map<CSkinObject*, CString> m_mapObjects;           // attached objects
  CString m_strSkinPath;
  std::set<CString> m_setSections;                        // every section name seen
  std::array<DescriptionPtr, kSkinTypeCount> m_defaults;  // indexed by ESkinType
  std::map<CString, CImage> m_mapImages;
  std::map<CString, COLORREF> m_mapColors;
  CFont m_fontDefault;
  CFont m_fontDefaultBold;
  COLORREF m_clrBackground = 0;
  COLORREF m_clrTransparent = RGB(255, 0, 255);
  COLORREF m_clrText = 0;
  COLORREF m_clrHotText = 0;
  COLORREF m_clrDisabledText = 0;
  COLORREF m_clrBorder = RGB(0, 0, 0);
  COLORREF m_clrHotBorder = RGB(100, 100, 100);
  COLORREF m_clrDisabledBorder = RGB(200, 200, 200);
  BOOL m_bShowFocusRect = FALSE;
  std::unique_ptr<CSkinColorFilter> m_pFilter;
  std::map<CString, HFONT> m_mapFonts;
  // [Font] handles replaced by a later load: callers may still hold them,
  // so they live as long as the manager.
  std::vector<HFONT> m_retiredFonts;
  // Named descriptions replaced by a reload, kept for the same reason: a
  // control re-attached under another name may still draw from one.
  std::vector<DescriptionPtr> m_retiredSkins;
  // The pictures of the loaded skin that could not be read (also those of
  // named sections read when a control first asks for them).
  CString m_strFirstUnreadablePicture;
  int m_nUnreadablePictures = 0;
  bool m_bUnreadablePicturesSaid = false;
};

/*
 * Loads a skin file's sections into one shared manager and hands the resulting descriptions to
 * controls. A load reads [Default], then images, colours and fonts, then rebuilds the
 * class-default description of each kind and every named description whose section the file has.
 * Each control kind registers a factory in a table indexed by kind, which the loader and
 * AttachSkin use to create descriptions. Controls attach under a section name, and a reload pushes
 * the fresh description to every control attached under that name. Replaced fonts and descriptions
 * are retired instead of freed, because handles and pointers already given out may still be in
 * use.
 */
#include "Paneline/skin_manager.h"

#include <cstdio>

#include "Paneline/skin_object.h"
#include "Paneline/skin_section_reader.h"
#include "Paneline/skin_values.h"
#include "platform/base/paths.h"

namespace {

// The order in which a load reads the class-default sections and RemoveSkin
// clears them; it is not the order of the kinds' values.
constexpr ESkinType kClassDefaultOrder[kSkinTypeCount] = {
    SKIN_DIALOG, SKIN_BUTTON,      SKIN_CHECK,       SKIN_RADIO,   SKIN_LABEL,
    SKIN_LINK,   SKIN_EDIT,        SKIN_COMBOBOX,    SKIN_TABCTRL, SKIN_PROGRESSCTRL,
    SKIN_SLIDERCTRL, SKIN_LISTBOX, SKIN_LISTCTRL,    SKIN_HEADERCTRL, SKIN_TREECTRL,
};

// Indexed by the kind's value, not by the load order above.
constexpr const char* kDefaultSectionNames[kSkinTypeCount] = {
    "DefaultDialog",   "DefaultButton",       "DefaultLabel",       "DefaultLink",
    "DefaultCheck",    "DefaultRadio",        "DefaultEdit",        "DefaultComboBox",
    "DefaultTabCtrl",  "DefaultProgressCtrl", "DefaultSliderCtrl",  "DefaultListBox",
    "DefaultListCtrl", "DefaultTreeCtrl",     "DefaultHeaderCtrl",
};

// [Default] values are read into buffers this large.
constexpr DWORD kDefaultValueSize = 32768;
// Fallback for the transparent colour and for the [Default] colours when their keys are absent.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

bool IsSkinType(int type) { return type >= 0 && type < kSkinTypeCount; }

// Starts with empty entries; a kind no class has registered yields a default entry with no
// factory.
std::array<SkinClassEntry, kSkinTypeCount>& SkinClasses() {
  static std::array<SkinClassEntry, kSkinTypeCount> classes;
  return classes;
}

HFONT StockGuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Only called for 32-bit images. Each colour byte is scaled by the pixel's alpha byte; for
// example, 200 with alpha 128 becomes 200*128/255 = 100. The arithmetic is in int, so the product
// cannot overflow.
void Premultiply(CImage& image) {
  for (int y = 0; y < image.GetHeight(); ++y) {
    // Rows are addressed one at a time through GetPixelAddress, so the image's stride and row
    // direction do not matter.
    auto* p = static_cast<uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < image.GetWidth(); ++x, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * p[3] / 255);
  }
}

}  // namespace

// Returns the entry that was replaced. An out-of-range kind changes nothing and returns an empty
// entry.
SkinClassEntry CSkinManager::RegisterSkinClass(ESkinType type, const SkinClassEntry& entry) {
  if (!IsSkinType(type)) return {};
  SkinClassEntry previous = SkinClasses()[type];
  SkinClasses()[type] = entry;
  return previous;
}

SkinClassEntry CSkinManager::GetSkinClass(ESkinType type) {
  return IsSkinType(type) ? SkinClasses()[type] : SkinClassEntry{};
}

const char* CSkinManager::DefaultSectionName(ESkinType type) {
  return IsSkinType(type) ? kDefaultSectionNames[type] : "";
}

CSkinManager& CSkinManager::instance() {
  static CSkinManager manager;
  return manager;
}

// Until a skin loads, the colours follow the system's.
CSkinManager::CSkinManager()
    : m_clrBackground(GetSysColor(COLOR_BTNFACE)),
      m_clrText(GetSysColor(COLOR_BTNTEXT)),
      m_clrHotText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrDisabledText(GetSysColor(COLOR_GRAYTEXT)) {
  CreateDefaultFonts();
}

CSkinManager::~CSkinManager() {
  // The stock font is shared and must not be deleted.
  for (auto& [name, font] : m_mapFonts)
    if (font != StockGuiFont()) DeleteObject(font);
  for (HFONT font : m_retiredFonts) DeleteObject(font);
}

// Both fonts copy the stock GUI font's LOGFONT; the bold one differs only in its weight.
void CSkinManager::CreateDefaultFonts() {
  LOGFONT lf{};
  GetObjectA(StockGuiFont(), sizeof lf, &lf);
  m_fontDefault.DeleteObject();
  m_fontDefault.CreateFontIndirect(&lf);
  lf.lfWeight = FW_BOLD;
  m_fontDefaultBold.DeleteObject();
  m_fontDefaultBold.CreateFontIndirect(&lf);
}

// A file with no sections returns FALSE and leaves the current state untouched.
BOOL CSkinManager::LoadSkin(CString path) {
  std::vector<CString> sections = CSkinSectionReader::SectionNames(path);
  if (sections.empty()) return FALSE;
  m_strSkinPath = path;
  // The set only grows: sections seen in earlier files still count as present.
  m_setSections.insert(sections.begin(), sections.end());
  m_strFirstUnreadablePicture = CString();
  m_nUnreadablePictures = 0;
  m_bUnreadablePicturesSaid = false;

  // [Default] comes first because the image section filters against the transparent colour it
  // reads.
  ReadDefaultSection(path);
  CString folder = SkinFolderOf(path);
  ReadImageSection(path, folder);
  ReadColorSection(path);
  ReadFontSection(path);
  LoadClassDefaults(path);
  ReloadNamedDescriptions(path);
  // Prints at most one message per load, naming the first unreadable picture and the total count.
  SayUnreadablePictures();
  return TRUE;
}

void CSkinManager::NoteUnreadablePicture(const CString& path) {
  // The post-increment keeps only the first path.
  if (m_nUnreadablePictures++ == 0) m_strFirstUnreadablePicture = platform::to_native_path(path.str()).c_str();
}

void CSkinManager::SayUnreadablePictures() {
  if (m_nUnreadablePictures == 0 || m_bUnreadablePicturesSaid) return;
  m_bUnreadablePicturesSaid = true;
  std::fprintf(stderr, "the skin %s: the picture %s could not be read (%d unreadable in all)\n",
               platform::to_native_path(m_strSkinPath.str()).c_str(), m_strFirstUnreadablePicture.str().c_str(),
               m_nUnreadablePictures);
}

void CSkinManager::ReadDefaultSection(const CString& path) {
  CSkinSectionReader section(path, "Default", kDefaultValueSize);
  m_fontDefault.DeleteObject();
  // Each CFont is emptied first because Attach needs an empty object.
  m_fontDefault.Attach(ParseSkinFont(section.String("Font"), StockGuiFont()));
  m_fontDefaultBold.DeleteObject();
  m_fontDefaultBold.Attach(ParseSkinFont(section.String("BoldFont"), StockGuiFont()));
  m_clrTransparent = section.Color("TransparentColor", kMagenta);
  m_clrBackground = section.FilteredColor("BackgroundColor", kMagenta);
  m_clrText = section.FilteredColor("TextColor", kMagenta);
  m_clrHotText = section.FilteredColor("HotTextColor", kMagenta);
  m_clrDisabledText = section.FilteredColor("DisabledTextColor", kMagenta);
  m_clrBorder = section.FilteredColor("BorderColor", kMagenta);
  m_clrHotBorder = section.FilteredColor("HotBorderColor", kMagenta);
  m_clrDisabledBorder = section.FilteredColor("DisabledBorderColor", kMagenta);
  m_bShowFocusRect = section.Bool("ShowFocusRect");
}

// Drops every image, so CImage pointers from GetImage do not survive a reload.
void CSkinManager::ReadImageSection(const CString& path, const CString& folder) {
  m_mapImages.clear();
  CSkinSectionReader section(path, "Image");
  for (const CString& key : section.Keys()) {
    CString value = section.String(key);
    if (value.IsEmpty()) continue;
    // An entry whose file does not load stays, as an empty image.
    CImage& image = m_mapImages[key];
    if (image.Load(folder + value) != S_OK) {
      NoteUnreadablePicture(folder + value);
      continue;
    }
    // 32-bit images are premultiplied and left unfiltered. Other depths are filtered, and pixels
    // equal to the transparent colour are kept exact so that keying still works.
    if (image.GetBPP() == 32) Premultiply(image);
    else FilterImage(image, m_clrTransparent);
  }
}

void CSkinManager::ReadColorSection(const CString& path) {
  m_mapColors.clear();
  CSkinSectionReader section(path, "Color");
  for (const CString& key : section.Keys()) m_mapColors[key] = section.FilteredColor(key, 0);
}

// Old fonts are retired rather than deleted, so a handle GetFont handed out earlier stays valid
// until the manager is destroyed.
void CSkinManager::ReadFontSection(const CString& path) {
  for (auto& [name, font] : m_mapFonts)
    if (font != StockGuiFont()) m_retiredFonts.push_back(font);
  m_mapFonts.clear();
  CSkinSectionReader section(path, "Font");
  for (const CString& key : section.Keys()) m_mapFonts[key] = ParseSkinFont(section.String(key), StockGuiFont());
}

void CSkinManager::LoadClassDefaults(const CString& path) {
  for (ESkinType type : kClassDefaultOrder) {
    const char* name = kDefaultSectionNames[type];
    SkinClassEntry entry = GetSkinClass(type);
    // Kinds whose section was never seen, or that have no registered factory, keep their current
    // default.
    if (!m_setSections.count(name) || !entry.createDescription) continue;
    // A fresh description replaces the old one only once it has loaded, so
    // that a section that fails now keeps the look it had.
    DescriptionPtr fresh(entry.createDescription());
    if (!fresh->Load(path, name)) continue;
    if (entry.setDefaultSkin) entry.setDefaultSkin(fresh.get());
    m_defaults[type] = std::move(fresh);
  }
}

void CSkinManager::ReloadNamedDescriptions(const CString& path) {
  for (auto& [name, skin] : m_mapSkins) {
    if (!m_setSections.count(name)) continue;
    SkinClassEntry entry = GetSkinClass(skin->GetType());
    if (!entry.createDescription) continue;
    DescriptionPtr fresh(entry.createDescription());
    if (!fresh->Load(path, name)) continue;
    // Only controls currently attached under this name receive the fresh description.
    ApplyToAttached(name, fresh.get());
    // A control attached under this name and then under another one still
    // holds the old description: it is kept until the manager ends.
    m_retiredSkins.push_back(std::move(skin));
    skin = std::move(fresh);
  }
}

void CSkinManager::ApplyToAttached(const CString& name, CBaseSkin* skin) {
  for (auto& [object, attachedName] : m_mapObjects)
    if (attachedName == name) object->SetSkin(skin);
}

// Controls stay in the attachment map, so a later load that rebuilds their named description
// attaches them again. Colours and named fonts are kept.
void CSkinManager::RemoveSkin() {
  for (ESkinType type : kClassDefaultOrder)
    if (SkinClassEntry entry = GetSkinClass(type); entry.setDefaultSkin) entry.setDefaultSkin(nullptr);
  for (auto& [object, name] : m_mapObjects) object->SetSkin(nullptr);
  CreateDefaultFonts();
  m_mapImages.clear();
}

// A name already described is shared. Otherwise the object's own kind creates the description,
// which is stored even when it is not loaded so that a later file with that section can reload it.
// Returns FALSE for an unknown kind or a kind without a factory.
BOOL CSkinManager::AttachSkin(CSkinObject* object, CString name) {
  CBaseSkin* skin = nullptr;
  if (auto it = m_mapSkins.find(name); it != m_mapSkins.end()) {
    skin = it->second.get();
  } else {
    int type = object->GetSkinType();
    if (!IsSkinType(type)) return FALSE;
    SkinClassEntry entry = GetSkinClass(ESkinType(type));
    if (!entry.createDescription) return FALSE;
    DescriptionPtr fresh(entry.createDescription());
    if (m_setSections.count(name)) fresh->Load(m_strSkinPath, name);
    // Reports pictures that failed during this load, unless the load has already reported them.
    SayUnreadablePictures();
    skin = fresh.get();
    m_mapSkins[name] = std::move(fresh);
  }
  m_mapObjects[object] = name;
  // Attaching again under another name replaces the recorded name; an unloaded description is
  // recorded but not applied.
  if (skin->IsLoaded()) object->SetSkin(skin);
  return TRUE;
}

BOOL CSkinManager::DetachSkin(CSkinObject* object) { return m_mapObjects.erase(object) ? TRUE : FALSE; }

// May point to an empty image whose file failed to load.
CImage* CSkinManager::GetImage(CString name) {
  auto it = m_mapImages.find(name);
  return it == m_mapImages.end() ? nullptr : &it->second;
}

// A missing name yields black (0).
COLORREF CSkinManager::GetColor(CString name) {
  auto it = m_mapColors.find(name);
  return it == m_mapColors.end() ? 0 : it->second;
}

HFONT CSkinManager::GetFont(CString name) {
  auto it = m_mapFonts.find(name);
  return it == m_mapFonts.end() ? nullptr : it->second;
}

// Rereads the file on each call; empty when the name has no entry.
CString CSkinManager::GetImagePath(CString name) {
  CSkinSectionReader section(m_strSkinPath, "Image");
  CString value = section.String(name);
  return value.IsEmpty() ? CString() : section.Folder() + value;
}

void CSkinManager::FillBackground(CWnd* wnd, CDC* dc) {
  CRect rc;
  wnd->GetClientRect(&rc);
  dc->FillSolidRect(&rc, m_clrBackground);
}

void CSkinManager::FillBackgroundRect(RECT* rect, CDC* dc) { dc->FillSolidRect(rect, m_clrBackground); }

// All three at zero removes the filter, so images and colours are left as they are.
void CSkinManager::SetFilter(char hue, char saturation, char lightness) {
  m_pFilter.reset();
  if (hue || saturation || lightness) m_pFilter = std::make_unique<CSkinColorFilter>(hue, saturation, lightness);
}

void CSkinManager::FilterColor(COLORREF& color) {
  if (m_pFilter) m_pFilter->Apply(color);
}

void CSkinManager::FilterImage(CImage& image, COLORREF keep) {
  // Only 24- and 32-bit DIB sections are changed; anything else is left as is.
  if (!m_pFilter || !image.IsDIBSection() || (image.GetBPP() != 24 && image.GetBPP() != 32)) return;
  int step = image.GetBPP() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    auto* p = static_cast<uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < image.GetWidth(); ++x, p += step) {
      // Pixel bytes are stored blue, green, red.
      COLORREF color = RGB(p[2], p[1], p[0]);
      if (color == keep) continue;
      m_pFilter->Apply(color);
      p[0] = GetBValue(color);
      p[1] = GetGValue(color);
      p[2] = GetRValue(color);
    }
  }
}

// What one section of a skin file says about a control's look: the abstract
// base of every description class, and the kinds of control there are.
#pragma once
#include "platform/mfc/afxwin.h"

// The control kinds. A description's GetType and a control's GetSkinType
// name one of these; the value picks the description class.
enum ESkinType {
  SKIN_DIALOG = 0,
  SKIN_BUTTON = 1,
  SKIN_LABEL = 2,
  SKIN_LINK = 3,
  SKIN_CHECK = 4,
  SKIN_RADIO = 5,
  SKIN_EDIT = 6,
  SKIN_COMBOBOX = 7,
  SKIN_TABCTRL = 8,
  SKIN_PROGRESSCTRL = 9,
  SKIN_SLIDERCTRL = 10,
  SKIN_LISTBOX = 11,
  SKIN_LISTCTRL = 12,
  SKIN_TREECTRL = 13,
  SKIN_HEADERCTRL = 14,
};
inline constexpr int kSkinTypeCount = 15;

class CBaseSkin {
 public:
  CBaseSkin() = default;
  // Descriptions are deleted through this base by the manager.
  virtual ~CBaseSkin() = default;
  CBaseSkin(const CBaseSkin&) = delete;
  CBaseSkin& operator=(const CBaseSkin&) = delete;

  // Reads the section `section` of the skin file `iniPath`. TRUE marks the
  // description loaded; a FALSE leaves the loaded flag as it was.
  virtual BOOL Load(CString iniPath, CString section) = 0;
  virtual ESkinType GetType() = 0;

  BOOL IsLoaded() const { return m_bLoaded; }

 protected:
  // Set by a successful Load and never reset.
  BOOL m_bLoaded = FALSE;
};

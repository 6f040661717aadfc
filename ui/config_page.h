// What the four pages of the camera settings sheet share: the channel they
// edit, their hidden "确定" and "返回" buttons, and the small rules by which
// they read their controls (a choice that was never made and an empty
// field are refused with a message; text is cut to its record field).
#pragma once
#include <cstddef>

#include "platform/mfc/afx_combo_box.h"
#include "platform/mfc/afx_property_sheet.h"

class ConfigPage : public CPropertyPage {
 public:
  ConfigPage(UINT template_id, int save_id, int back_id);

  // The channel whose slot of camera_table the page edits; the sheet sets
  // it before each run.
  int channel = 0;

  // The page's save; false when nothing was stored (the user was told why).
  virtual bool SavePage() = 0;
  // Looked at before the sheet closes: false keeps the sheet open on the
  // page, with nothing saved, after telling the user what to mend.
  virtual bool ReadyToSave() { return true; }

  // Tells the user in an OK box with the program's name as caption.
  static void TellUser(const char* text);
  // Copies `text` into a record field of `size` bytes: cut where a GBK
  // character ends so that the terminating zero always fits.
  static void CopyField(char* field, size_t size, const char* text);

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  // Fills a drop-down list and selects `selected` (-1 or out of range:
  // nothing selected).
  void FillChoices(int id, const char* const* items, int count, int selected);
  // The chosen item of a list, or -1 after telling the user `refusal`.
  int ChosenItem(int id, const char* refusal);
  void ShowControl(int id, bool show);

 private:
  // Cancels the page and tells the parent, which in the sheet ignores it.
  void GoBack();

  int save_id_;
  int back_id_;
};

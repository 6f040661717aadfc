/*
 * Shared behaviour of the settings pages: clicks on each page's hidden save and back buttons are
 * routed to its own SavePage or GoBack, and the helpers refuse unanswered choices with a message
 * box and cut text to fit its record field.
 */
#include "ui/config_page.h"

#include <cstring>

#include "capture/channel_callbacks.h"
#include "ui/main_app.h"

namespace {

// What the "返回" button sends to the page's parent.
constexpr WPARAM kBackWParam = 8;
constexpr LPARAM kBackLParam = 9;

}  // namespace

ConfigPage::ConfigPage(UINT template_id, int save_id, int back_id)
    : CPropertyPage(template_id), save_id_(save_id), back_id_(back_id) {}

void ConfigPage::TellUser(const char* text) { ::MessageBoxA(nullptr, text, "Tarnwick", MB_OK); }

// With size 0 nothing is written, not even a terminating zero.
void ConfigPage::CopyField(char* field, size_t size, const char* text) {
  if (size == 0) return;
  const size_t kept = gbk_prefix_length(text, std::strlen(text), size - 1);
  // Zeroing the whole field first leaves no old bytes behind the kept prefix and puts the
  // terminator right after it: size 8 keeps at most 7 bytes.
  std::memset(field, 0, size);
  std::memcpy(field, text, kept);
}

BOOL ConfigPage::OnCommand(WPARAM wp, LPARAM lp) {
  // Only clicks are caught. SavePage's result is dropped because the page has already told the
  // user why it failed.
  if (HIWORD(wp) == BN_CLICKED) {
    if (int(LOWORD(wp)) == save_id_) {
      SavePage();
      return TRUE;
    }
    if (int(LOWORD(wp)) == back_id_) {
      GoBack();
      return TRUE;
    }
  }
  return CPropertyPage::OnCommand(wp, lp);
}

void ConfigPage::GoBack() {
  OnCancel();
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_CONFIG_PAGE_BACK, kBackWParam, kBackLParam);
}

void ConfigPage::FillChoices(int id, const char* const* items, int count, int selected) {
  SendDlgItemMessage(id, CB_RESETCONTENT);
  for (int i = 0; i < count; ++i) SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
  // An index outside 0..count-1 becomes -1 and leaves the box empty, so ChosenItem later refuses
  // it: selected 5 with count 4 shows nothing.
  SendDlgItemMessage(id, CB_SETCURSEL, WPARAM(selected >= 0 && selected < count ? selected : -1));
}

int ConfigPage::ChosenItem(int id, const char* refusal) {
  // CB_GETCURSEL gives -1 when nothing is chosen, and the caller must stop on it.
  int chosen = int(SendDlgItemMessage(id, CB_GETCURSEL));
  if (chosen < 0) TellUser(refusal);
  return chosen;
}

void ConfigPage::ShowControl(int id, bool show) {
  if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// A skinned dialog holding one of each skinned standard control, shown on
// an X server of the test's own and read back from the server: the frame,
// the boxes and every control show the solid colours of the test skin. The
// picture is kept as skinned_dialog_x11.png in the test's folder for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paneline/skin_check.h"
#include "Paneline/skin_combo_box.h"
#include "Paneline/skin_dialog.h"
#include "Paneline/skin_edit.h"
#include "Paneline/skin_label.h"
#include "Paneline/skin_link.h"
#include "Paneline/skin_list_box.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_progress_ctrl.h"
#include "Paneline/skin_radio.h"
#include "Paneline/skin_slider_ctrl.h"
#include "platform/gdi/image_codec.h"
#include "platform/gui/dialog.h"
#include "tests/paneline/test_skin.h"
#include "tests/support/temp_dir.h"
// Last: it brings in Xlib.
#include "tests/support/presenter_on_xvfb.h"
#include <X11/Xutil.h>

namespace {

using C = paneline_test::ControlSkinColors;

// Child ids run on from 101, one per control; they must match the ids in ShowcaseTemplate's items
// so that each DDX_Control in CShowcase binds its member to the right child window.
enum : int {
  kDialogId = 3902,
  kLabelId = 101,
  kLinkId,
  kCheckId,
  kRadioId,
  kEditId,
  kComboId,
  kListId,
  kProgressId,
  kSliderId,
};

// A skinned dialog with one member per skinned control class. DoDataExchange binds each member to
// a child of the registered template. OnInitDialog then puts each control into a state the pixel
// checks can find: a ticked box, selected first items, a part-filled progress bar and a moved
// slider thumb.
class CShowcase : public CSkinDialog {
 public:
  CShowcase() : CSkinDialog(kDialogId) {}
  CSkinLabel label;
  CSkinLink link;
  CSkinCheck check;
  CSkinRadio radio;
  CSkinEdit edit;
  CSkinComboBox combo;
  CSkinListBox list;
  CSkinProgressCtrl progress;
  CSkinSliderCtrl slider;

 protected:
  // DDX_Control subclasses the child with the given id into the member. After that the member's
  // skinned painting and its methods act on that child.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kLabelId, label);
    DDX_Control(dx, kLinkId, link);
    DDX_Control(dx, kCheckId, check);
    DDX_Control(dx, kRadioId, radio);
    DDX_Control(dx, kEditId, edit);
    DDX_Control(dx, kComboId, combo);
    DDX_Control(dx, kListId, list);
    DDX_Control(dx, kProgressId, progress);
    DDX_Control(dx, kSliderId, slider);
  }
  BOOL OnInitDialog() override {
    // The base call runs first because it runs the data exchange; before it, the members below
    // have no window for their calls to act on.
    CSkinDialog::OnInitDialog();
    check.SetCheck(BST_CHECKED);
    edit.SetTips("Search cameras");
    // The comma operator adds each of the three names to both the combo box and the list box, in
    // the same order, so both lists end up with the same three items.
    for (const char* s : {"Front door", "Garage", "Garden"}) combo.AddString(s), list.AddString(s);
    combo.SetCurSel(0);
    list.SetCurSel(0);
    // With a range of 0..100 and a position of 60, the left three fifths of the bar are filled,
    // which is where the test samples the chunk colour.
    progress.SetRange32(0, 100);
    progress.SetPos(60);
    progress.ShowProgress(TRUE);
    // The TRUE redraws the slider at once; position 30 of 0..100 puts the thumb left of centre.
    slider.SetRange(0, 100, TRUE);
    slider.SetPos(30);
    // Returning TRUE lets the dialog manager give focus to the first control that can take it.
    return TRUE;
  }
};

// The fixture for a real X server. SetUp writes a skin of solid colours into a temp folder and
// loads it into the skin manager singleton; TearDown removes it again.
class SkinDialogX11Test : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    test_support::PresenterOnXvfb::SetUp();
    // When the base SetUp skipped the test (no X server) or failed, no skin is written or loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    // The skin file is a [Default] section followed by the text WriteControlSkin returns for the
    // temp folder.
    std::string ini = "[Default]\nBackgroundColor=236,240,244\nTextColor=20,30,40\n" +
                      paneline_test::WriteControlSkin(dir_.path());
    testing_support::write_file(dir_.file("skin.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
    // The path uses a backslash, like every other path given to LoadSkin here. If loading fails,
    // the ASSERT ends SetUp and the test body does not run.
    ASSERT_TRUE(CSkinManager::instance().LoadSkin((dir_.path() + "\\skin.ini").c_str()));
  }

  // Shows the showcase dialog until its top band shows `frame`, keeps the
  // picture in `png` and returns the dialog's pixels.
  std::vector<uint32_t> Show(CShowcase& dialog, COLORREF frame, const char* png, CRect& window);
  // The skin is removed before the base teardown, so the next test starts with no skin loaded,
  // including the default skin that DefaultSkinLook loads.
  void TearDown() override {
    CSkinManager::instance().RemoveSkin();
    test_support::PresenterOnXvfb::TearDown();
  }

  testing_support::TempDir dir_;
};

// Each item gives its class, its text and its id, then its x, y, width and height, then its style
// and extended style.
DialogTemplate ShowcaseTemplate() {
  DialogTemplate t;
  // The caption and the system menu with minimise and maximise boxes give the skinned frame the
  // caption boxes the test samples. DS_SETFONT makes the template's font_face apply.
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
  t.x = 20;
  t.y = 20;
  t.cx = 230;
  t.cy = 150;
  t.caption = "Skinned controls";
  t.font_face = "Tahoma";
  // The list box is owner-drawn with LBS_HASSTRINGS, so it still stores the strings from AddString
  // while the skinned class draws the rows.
  t.items = {
      {WC_STATIC, "Camera name", kLabelId, 7, 7, 100, 10, WS_VISIBLE, 0},
      {WC_STATIC, "Open the help page", kLinkId, 120, 7, 100, 10, WS_VISIBLE, 0},
      {WC_BUTTON, "Record sound", kCheckId, 7, 22, 100, 12, WS_VISIBLE | BS_AUTOCHECKBOX, 0},
      {WC_BUTTON, "Main stream", kRadioId, 120, 22, 100, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
      {WC_EDIT, "", kEditId, 7, 40, 100, 14, WS_VISIBLE | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
      {WC_COMBOBOX, "", kComboId, 120, 40, 100, 60, WS_VISIBLE | CBS_DROPDOWNLIST, 0},
      {WC_LISTBOX, "", kListId, 7, 60, 100, 50, WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, WS_EX_CLIENTEDGE},
      {PROGRESS_CLASS, "", kProgressId, 120, 62, 100, 12, WS_VISIBLE, 0},
      {TRACKBAR_CLASS, "", kSliderId, 120, 82, 100, 18, WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, 0},
  };
  return t;
}

// A COLORREF keeps red in its low byte, but the read-back pixels keep red in the high byte. This
// swaps the two, so RGB(236, 240, 244) becomes 0xECF0F4 and compares equal to the server's pixel.
uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

// Show registers the template, creates the dialog modeless, and polls the server until the frame
// colour appears. It then writes the PNG and hands back the raw pixels. `window` receives the
// dialog's screen rectangle, which the caller needs for indexing.
std::vector<uint32_t> SkinDialogX11Test::Show(CShowcase& dialog, COLORREF frame, const char* png, CRect& window) {
  // The template is registered under kDialogId before Create, which looks it up by that id.
  platform::register_dialog_template(kDialogId, ShowcaseTemplate());
  // An empty result tells the caller that creation failed; both tests assert on it.
  if (!dialog.Create(kDialogId, nullptr)) return {};
  dialog.SetForegroundWindow();
  // The dialog gets time to map and settle before its rectangle is read, so the read-back covers
  // where it really is.
  settle();
  dialog.GetWindowRect(&window);
  std::vector<uint32_t> px;
  // The predicate reads the whole window again on every try. It passes once the pixel at row 2,
  // middle column, has the frame colour: for a width of 400 that is index 2 * 400 + 200 = 1000.
  bool shown = settle([&] {
    px = server_rgb(window);
    return !px.empty() && px[size_t(window.Width()) * 2 + window.Width() / 2] == Rgb(frame);
  });
  // A timeout only fails the expectation, so the PNG is still written and can be looked at.
  EXPECT_TRUE(shown);
  // The copy gets a full alpha byte for the PNG, while `px` keeps the zero alpha byte so that it
  // compares equal to Rgb values.
  std::vector<uint32_t> argb(px);
  for (uint32_t& p : argb) p |= 0xFF000000u;
  platform::gdi::write_png_file(png, argb.data(), window.Width(), window.Height(), window.Width() * 4);
  return px;
}

TEST_F(SkinDialogX11Test, SkinnedDialogWithOneOfEachControl) {
  CShowcase dialog;
  CRect window;
  std::vector<uint32_t> px = Show(dialog, C::kDialogFrame, "skinned_dialog_x11.png", window);
  ASSERT_FALSE(px.empty());
  // `at` turns a point inside a control into an index into `px`. It takes the offset of the
  // control's screen rectangle from the dialog's rectangle, then adds x and y.
  auto at = [&](CWnd& control, int x, int y) {
    CRect rc;
    control.GetWindowRect(&rc);
    return px[size_t(rc.top - window.top + y) * size_t(window.Width()) + size_t(rc.left - window.left + x)];
  };
  // `windowAt` indexes `px` by plain window co-ordinates, row-major with the dialog's width.
  auto windowAt = [&](int x, int y) { return px[size_t(y) * size_t(window.Width()) + size_t(x)]; };
  int W = window.Width();
  EXPECT_EQ(windowAt(W / 2, 2), Rgb(C::kDialogFrame));
  EXPECT_EQ(windowAt(W - 8 - 8, 7 + 7), Rgb(C::Band(3, 0)));  // close box
  EXPECT_EQ(windowAt(W - 48 - 8, 7 + 7), Rgb(C::Band(0, 0)));  // minimise box
  EXPECT_EQ(at(dialog.check, 7, 6), Rgb(C::Band(4, 4)));       // checked
  EXPECT_EQ(at(dialog.radio, 7, 6), Rgb(C::Band(5, 0)));
  CRect item;
  // Item 1 is the second row, which the skin paints in the even-row colour. Item 0 was selected in
  // OnInitDialog, so y = 4 falls inside its selected band.
  dialog.list.GetItemRect(1, &item);
  EXPECT_EQ(at(dialog.list, item.right - 4, item.CenterPoint().y + 2), Rgb(C::kEvenItemBg));
  EXPECT_EQ(at(dialog.list, item.right - 4, 4), Rgb(C::kSelectedItem));
  // With the bar filled to 60, a point 3 pixels in from the top-left corner lies in the filled
  // part.
  EXPECT_EQ(at(dialog.progress, 3, 3), Rgb(C::kChunk));
  EXPECT_EQ(at(dialog.edit, 0, 5), Rgb(C::kBorder));
  EXPECT_EQ(at(dialog.combo, 0, 5), Rgb(C::kBorder));
  CRect thumb;
  // The thumb rectangle is in the slider's client co-ordinates, and its centre is sampled through
  // `at`.
  dialog.slider.GetThumbRect(&thumb);
  EXPECT_EQ(at(dialog.slider, thumb.CenterPoint().x, thumb.CenterPoint().y), Rgb(C::Band(3, 0)));
  // The dialog was created modeless, so it is destroyed by hand. settle lets the destroy messages
  // run before TearDown removes the skin.
  dialog.DestroyWindow();
  settle();
}

// The same dialog in the default skin, for a look at the real thing.
TEST_F(SkinDialogX11Test, DefaultSkinLook) {
  // This replaces the test skin loaded in SetUp with the default skin from DEFAULT_SKIN_DIR.
  ASSERT_TRUE(CSkinManager::instance().LoadSkin((std::string(DEFAULT_SKIN_DIR) + "\\config.ini").c_str()));
  CShowcase dialog;
  CRect window;
  // Show waits until this frame colour appears in the top band. No pixel checks follow; the PNG is
  // the product.
  std::vector<uint32_t> px = Show(dialog, RGB(232, 242, 252), "skinned_dialog_default_x11.png", window);
  ASSERT_FALSE(px.empty());
  dialog.DestroyWindow();
  settle();
}

}  // namespace

// The single-line edit, headless, driven by injected keys, text and mouse:
// typing ASCII and GBK, the caret and selections across double-byte
// characters, the clipboard, the text limit, password, read-only and
// digits-only edits, colours asked of the parent, the cue banner, the
// blinking caret's pixels, scrolling of long text, and CEdit in a dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/clipboard.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/control_parent.h"

namespace {

// Holds what the parent saw and how it answers: notification names in order, the background it
// gives edits, the brush it last created, and a notification code on which it destroys the sender.
struct Record {
  std::vector<std::string> events;
  COLORREF edit_background = RGB(255, 255, 255);
  HBRUSH brush = nullptr;
  UINT destroy_on = 0;  // a notification on which the parent destroys the edit
  int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
};
// Reset in SetUp, so no test sees another test's events or settings.
Record g_rec;

// Unknown codes still show up in the event list, as "EN:" followed by their number.
std::string en_name(UINT code) {
  switch (code) {
    case EN_SETFOCUS: return "EN_SETFOCUS";
    case EN_KILLFOCUS: return "EN_KILLFOCUS";
    case EN_CHANGE: return "EN_CHANGE";
    case EN_UPDATE: return "EN_UPDATE";
    case EN_MAXTEXT: return "EN_MAXTEXT";
    case EN_HSCROLL: return "EN_HSCROLL";
    default: return "EN:" + std::to_string(code);
  }
}

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      g_rec.events.push_back(en_name(HIWORD(wp)));
      // lp is the control sending the notification. Destroying it from inside its own notification
      // checks that the edit copes with being destroyed in the middle of a message.
      if (g_rec.destroy_on && HIWORD(wp) == g_rec.destroy_on) DestroyWindow(reinterpret_cast<HWND>(lp));
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      g_rec.events.push_back(msg == WM_CTLCOLOREDIT ? "CTLCOLOREDIT" : "CTLCOLORSTATIC");
      // A read-only or disabled edit asks for static colours. Default handling gives these, and
      // the colour test expects COLOR_BTNFACE from it.
      if (msg == WM_CTLCOLORSTATIC) return DefWindowProcA(hwnd, msg, wp, lp);
      auto hdc = reinterpret_cast<HDC>(wp);
      SetTextColor(hdc, RGB(0, 0, 0));
      SetBkColor(hdc, g_rec.edit_background);
      // The brush returned earlier must stay valid until the edit has painted with it, so it is
      // deleted only when the next one is made, or in TearDown.
      if (g_rec.brush) DeleteObject(g_rec.brush);
      g_rec.brush = CreateSolidBrush(g_rec.edit_background);
      return reinterpret_cast<LRESULT>(g_rec.brush);
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

const char* kParentClass = "EditTestParent";

class EditTest : public test_support::ControlParentTest {
 protected:
  void SetUp() override {
    // The clipboard is emptied so that clipboard checks see only text the test itself put there.
    g_rec = Record();
    platform::set_clipboard_text("");
    make_parent(kParentClass, parent_proc);
  }
  void TearDown() override {
    ControlParentTest::TearDown();
    // The last brush handed to an edit is deleted only after the base class's teardown has run.
    if (g_rec.brush) DeleteObject(g_rec.brush);
  }

  // The child ID is passed through the HMENU argument. Pumping lets creation and first-paint
  // messages settle before the test looks at the events.
  HWND edit(DWORD style, const char* text = "", int w = 200, int id = 100) {
    HWND e = CreateWindowExA(WS_EX_CLIENTEDGE, WC_EDIT, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, w,
                             24, parent_, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    platform::pump_messages();
    return e;
  }
  HWND focused_edit(DWORD style, const char* text = "", int w = 200) {
    HWND e = edit(style, text, w);
    SetFocus(e);
    platform::pump_messages();
    // The focus notifications caused by SetFocus are dropped, so checks start from typing alone.
    g_rec.events.clear();
    return e;
  }

  static std::string text_of(HWND hwnd) {
    char buf[512];
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
  }
  // EM_GETSEL returns byte offsets, so a double-byte character spans two positions.
  static std::pair<int, int> sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {int(a), int(b)};
  }
  static int caret_x() {
    POINT p{};
    GetCaretPos(&p);
    return p.x;
  }
  // EM_POSFROMCHAR packs x into the low word. Casting through SHORT keeps a position scrolled off
  // the left edge negative, which the scrolling test relies on.
  static int x_of(HWND e, int pos) { return SHORT(LOWORD(DWORD(SendMessageA(e, EM_POSFROMCHAR, WPARAM(pos), 0)))); }

  // The GBK bytes are injected as text; a double-byte character arrives as two WM_CHARs.
  static void type(const char* gbk) {
    platform::inject_text(gbk);
    platform::pump_messages();
  }






  // The control's client area as it shows.
  static platform::WindowImage client_image(HWND hwnd) {
    // The rendered image covers the whole window, border included. The client origin inside it is
    // the client's screen origin minus the window's left and top; with a 2-pixel edge, client
    // pixel (0,0) is image pixel (2,2).
    platform::WindowImage whole = platform::render_window(hwnd);
    RECT w, c;
    GetWindowRect(hwnd, &w);
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    platform::WindowImage out;
    out.width = c.right;
    out.height = c.bottom;
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x) out.pixels.push_back(whole.at(o.x - w.left + x, o.y - w.top + y));
    return out;
  }
  static int count_colour(const platform::WindowImage& img, COLORREF c) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) n += img.rgb(x, y) == c;
    return n;
  }

};

// ---- Typing -------------------------------------------------------------------------------

TEST_F(EditTest, TypedAsciiAndGbkTextArrivesWholeWithUpdateBeforeChange) {
  HWND e = focused_edit(ES_AUTOHSCROLL);
  type("ab");
  type("中文");  // four WM_CHARs: two lead bytes, two trail bytes
  type("c");
  EXPECT_EQ(text_of(e), "ab中文c");
  // "ab" is 2 bytes, 中文 is 4 and "c" is 1, so the caret stands at byte 7.
  EXPECT_EQ(sel(e), std::make_pair(7, 7));
  EXPECT_EQ(g_rec.count("EN_CHANGE"), 5) << "one change per character, a Chinese one counting once";
  EXPECT_EQ(g_rec.count("EN_UPDATE"), 5);
  EXPECT_EQ(g_rec.events.front(), "EN_UPDATE");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));

  // Backspace takes the last character; a second one takes a whole Chinese character.
  key(VK_BACK);
  // The first Backspace removes "c"; the second removes both bytes of 文.
  key(VK_BACK);
  EXPECT_EQ(text_of(e), "ab中");
  // Undo brings back what the last change removed.
  chord(VK_CONTROL, 'Z');
  EXPECT_EQ(text_of(e), "ab中文");

  // Setting the text tells the parent too and puts the caret at the start.
  g_rec.events.clear();
  // "新的" is 4 bytes. Setting the text clears the modified flag, which typing had set.
  SetWindowTextA(e, "新的");
  EXPECT_EQ(g_rec.events, (std::vector<std::string>{"EN_UPDATE", "EN_CHANGE"}));
  EXPECT_EQ(sel(e), std::make_pair(0, 0));
  EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(GetWindowTextLengthA(e), 4);
}

TEST_F(EditTest, AParentThatDestroysTheEditWhileToldOfAChangeIsSafe) {
  for (UINT code : {UINT(EN_UPDATE), UINT(EN_CHANGE), UINT(EN_MAXTEXT)}) {
    HWND e = focused_edit(0);
    // With a limit of 1 and "a" already typed, the next character overflows and raises EN_MAXTEXT.
    if (code == EN_MAXTEXT) SendMessageA(e, EM_LIMITTEXT, 1, 0);
    type("a");
    g_rec.destroy_on = code;
    type("bc");
    // Whichever notification destroyed the edit, the caret it owned must be gone as well.
    EXPECT_FALSE(IsWindow(e)) << en_name(code);
    EXPECT_FALSE(platform::caret_visible_now());
    g_rec.destroy_on = 0;
  }
}

TEST_F(EditTest, FocusNotificationsAndTheCaretComeAndGoWithTheFocus) {
  HWND e = edit(0, "text");
  HWND other = edit(0, "", 100, 101);
  g_rec.events.clear();
  // Only EN_SETFOCUS may arrive; the edit sends nothing else for gaining the focus.
  SetFocus(e);
  EXPECT_EQ(g_rec.events, (std::vector<std::string>{"EN_SETFOCUS"}));
  EXPECT_TRUE(platform::caret_visible_now());
  SetFocus(other);
  EXPECT_EQ(g_rec.count("EN_KILLFOCUS"), 1);
  SetFocus(nullptr);
  EXPECT_FALSE(platform::caret_visible_now()) << "no focus, no caret";
  // The edit asks for characters and arrows but not for Tab or Enter, so in a dialog those keys
  // still move the focus and press buttons.
  EXPECT_EQ(SendMessageA(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

// ---- Double-byte characters --------------------------------------------------------------------

TEST_F(EditTest, CaretAndSelectionNeverSplitADoubleByteCharacter) {
  HWND e = focused_edit(0, "a中b");  // bytes: a, D6 D0, b
  struct Case {
    int start, end;
    std::pair<int, int> expected;
  };
  const Case cases[] = {
      {2, 2, {1, 1}},   // inside the character: to its start
      {0, 2, {0, 3}},   // a selection ending inside grows over it
      {2, 4, {1, 4}},   // one starting inside grows back over it
      {1, 3, {1, 3}},
      {0, -1, {0, 4}},  // all
      {9, 9, {4, 4}},   // past the end: the end
  };
  for (const Case& c : cases) {
    SendMessageA(e, EM_SETSEL, WPARAM(c.start), LPARAM(c.end));
    EXPECT_EQ(sel(e), c.expected) << c.start << ".." << c.end;
  }

  // From byte 1, Right steps over both bytes of 中 to byte 3, and the caret's x matches that
  // position.
  SendMessageA(e, EM_SETSEL, 1, 1);
  key(VK_RIGHT);
  EXPECT_EQ(sel(e), std::make_pair(3, 3)) << "one step over the whole character";
  EXPECT_EQ(caret_x(), x_of(e, 3));
  EXPECT_GT(x_of(e, 3), x_of(e, 1));
  // Shift+Left keeps the anchor at 3 and moves the caret back to 1, selecting the whole character;
  // Delete then removes it.
  chord(VK_SHIFT, VK_LEFT);
  EXPECT_EQ(sel(e), std::make_pair(1, 3));
  EXPECT_EQ(caret_x(), x_of(e, 1));
  key(VK_DELETE);
  EXPECT_EQ(text_of(e), "ab");

  // The limit never keeps half a character either.
  SetWindowTextA(e, "ab");
  SendMessageA(e, EM_LIMITTEXT, 3, 0);
  SendMessageA(e, EM_SETSEL, 2, 2);
  g_rec.events.clear();
  // "ab" leaves one free byte under a limit of 3. 中 needs two, so nothing is inserted and
  // EN_MAXTEXT is sent once.
  type("中");
  EXPECT_EQ(text_of(e), "ab");
  EXPECT_EQ(g_rec.count("EN_MAXTEXT"), 1);
  SendMessageA(e, EM_LIMITTEXT, 4, 0);
  // A limit of 4 leaves two free bytes: 中 fits and 文 is dropped.
  type("中文");
  EXPECT_EQ(text_of(e), "ab中") << "what fits of the typed text";
}

TEST_F(EditTest, ImeCharacterArrivesAsOneDoubleByteCharacter) {
  HWND e = focused_edit(0);
  const unsigned char zhong[] = {0xD6, 0xD0};
  // The lead byte goes in the high byte of wParam and the trail byte in the low byte.
  SendMessageA(e, WM_IME_CHAR, WPARAM(zhong[0] << 8 | zhong[1]), 0);
  EXPECT_EQ(text_of(e), "中");
}

// ---- Limit, styles, clipboard ----------------------------------------------------------------------

TEST_F(EditTest, LimitTextCutsTypingAndPastingAtTheLimit) {
  HWND e = focused_edit(0);
  SendMessageA(e, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 4);
  // 'e' and 'f' are each refused, which gives two EN_MAXTEXT notifications.
  type("abcdef");
  EXPECT_EQ(text_of(e), "abcd");
  EXPECT_EQ(g_rec.count("EN_MAXTEXT"), 2);
  // Replacing a selection makes room.
  SendMessageA(e, EM_SETSEL, 1, 3);
  platform::set_clipboard_text("xyz");
  chord(VK_CONTROL, 'V');
  EXPECT_EQ(text_of(e), "axyd");
  // Set text is not limited.
  SetWindowTextA(e, "longer than four");
  EXPECT_EQ(text_of(e), "longer than four");
  // A limit of 0 means the largest limit, well over a million bytes.
  SendMessageA(e, EM_LIMITTEXT, 0, 0);
  EXPECT_GT(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 1000000);
}

TEST_F(EditTest, ClipboardCutCopyPasteByKeysAndMessages) {
  HWND e = focused_edit(0, "hello 世界");
  // "hello " is bytes 0..6 and 世界 is bytes 6..10.
  SendMessageA(e, EM_SETSEL, 6, 10);
  chord(VK_CONTROL, 'C');
  EXPECT_EQ(platform::clipboard_text().value_or(""), "世界");
  SendMessageA(e, EM_SETSEL, 0, 6);
  chord(VK_CONTROL, 'X');
  EXPECT_EQ(text_of(e), "世界");
  EXPECT_EQ(platform::clipboard_text().value_or(""), "hello ");
  // After the cut the text is 世界, 4 bytes, so byte 4 is its end.
  SendMessageA(e, EM_SETSEL, 4, 4);
  chord(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(text_of(e), "世界hello ");
  // A multi-line clipboard pastes its first line.
  platform::set_clipboard_text("one\r\ntwo");
  SendMessageA(e, EM_SETSEL, 0, -1);
  // Only "one" is pasted; the text after the line break is left out.
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(e), "one");
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(text_of(e), "");
}

TEST_F(EditTest, ReadOnlyDigitsOnlyAndPasswordEditsRefuseWhatTheyMust) {
  HWND ro = focused_edit(ES_READONLY, "fixed");
  SendMessageA(ro, EM_SETSEL, 0, -1);
  // Typing, Backspace and Ctrl+X all leave a read-only edit's text unchanged.
  type("x");
  key(VK_BACK);
  chord(VK_CONTROL, 'X');
  EXPECT_EQ(text_of(ro), "fixed");
  chord(VK_CONTROL, 'C');
  EXPECT_EQ(platform::clipboard_text().value_or(""), "fixed") << "copying from a read-only edit works";
  // Programs still replace text in a read-only edit.
  SendMessageA(ro, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("new"));
  EXPECT_EQ(text_of(ro), "new");

  HWND number = focused_edit(ES_NUMBER);
  // Typed non-digits are dropped one by one, but a paste with any non-digit is refused whole.
  type("1a2");
  EXPECT_EQ(text_of(number), "12");
  platform::set_clipboard_text("3b");
  chord(VK_CONTROL, 'V');
  EXPECT_EQ(text_of(number), "12");
  platform::set_clipboard_text("34");
  chord(VK_CONTROL, 'V');
  EXPECT_EQ(text_of(number), "1234");

  HWND pw = focused_edit(ES_PASSWORD);
  // The default mask character is '*'. The real text is still stored and returned by
  // GetWindowText.
  EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  type("秘密pw");
  EXPECT_EQ(text_of(pw), "秘密pw");
  platform::set_clipboard_text("before");
  SendMessageA(pw, EM_SETSEL, 0, -1);
  chord(VK_CONTROL, 'C');
  // Neither copy nor cut changes the clipboard, and the cut removes nothing from the password
  // edit.
  chord(VK_CONTROL, 'X');
  EXPECT_EQ(platform::clipboard_text().value_or(""), "before") << "a password never reaches the clipboard";
  EXPECT_EQ(text_of(pw), "秘密pw");
}

TEST_F(EditTest, PasswordEditDrawsOnlyItsMaskCharacter) {
  // "秘密ab" is four characters, two of them double-byte, so it should draw exactly like a plain
  // edit showing "****".
  HWND pw = edit(ES_PASSWORD, "秘密ab", 200, 100);
  HWND plain = edit(0, "****", 200, 101);
  // The plain edit is moved down so the two edits do not overlap in their rendered images.
  SetWindowPos(plain, nullptr, 10, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  platform::WindowImage a = client_image(pw), b = client_image(plain);
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  int differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  EXPECT_EQ(differing, 0) << "four characters show as four mask characters";
  EXPECT_LT(count_colour(a, GetSysColor(COLOR_WINDOW)), a.width * a.height) << "something is drawn";

  SendMessageA(pw, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '#');
  // Setting the mask character to 0 removes ES_PASSWORD from the style.
  SendMessageA(pw, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongA(pw, GWL_STYLE) & ES_PASSWORD);
}

// ---- Colours, cue, caret pixels ------------------------------------------------------------------------

TEST_F(EditTest, ColoursComeFromTheParentAsEditOrStatic) {
  g_rec.edit_background = RGB(10, 200, 30);
  HWND e = edit(0, "");
  platform::WindowImage img = platform::render_window(e);
  EXPECT_EQ(g_rec.count("CTLCOLOREDIT"), 1);
  // The parent's green brush fills the middle of the edit.
  EXPECT_EQ(img.rgb(img.width / 2, img.height / 2), RGB(10, 200, 30));

  g_rec.events.clear();
  SendMessageA(e, EM_SETREADONLY, TRUE, 0);
  img = platform::render_window(e);
  EXPECT_EQ(g_rec.count("CTLCOLORSTATIC"), 1) << "a read-only edit asks for static colours";
  // The parent passes CTLCOLORSTATIC to default handling, which yields the button-face colour.
  EXPECT_EQ(img.rgb(img.width / 2, img.height / 2), GetSysColor(COLOR_BTNFACE));
  SendMessageA(e, EM_SETREADONLY, FALSE, 0);
  // Read-only is turned off first, so the CTLCOLORSTATIC request counted next comes from the
  // disabled state alone.
  EnableWindow(e, FALSE);
  g_rec.events.clear();
  platform::render_window(e);
  EXPECT_EQ(g_rec.count("CTLCOLORSTATIC"), 1);
}


TEST_F(EditTest, CueBannerShowsGreyWhileEmptyAndUnfocused) {
  HWND e = edit(0);
  HWND other = edit(0, "", 50, 101);
  SetWindowPos(other, nullptr, 10, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const wchar_t cue[] = {0x641C, 0x7D22, 0};  // 搜索
  // The cue text is passed as a wide string even through the A message. wParam FALSE hides the cue
  // while the edit has the focus.
  SendMessageA(e, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(cue));
  wchar_t back[8] = {};
  SendMessageA(e, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(back), 8);
  EXPECT_EQ(std::wstring(back), std::wstring(cue));
  COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  EXPECT_GT(count_colour(client_image(e), grey), 0);
  SetFocus(e);
  EXPECT_EQ(count_colour(client_image(e), grey), 0) << "the cue goes with the focus";
  // Moving the focus to the other edit leaves this one empty and unfocused again, so the grey cue
  // comes back.
  SetFocus(other);
  EXPECT_GT(count_colour(client_image(e), grey), 0);
  // Any text hides the cue, even when the edit has no focus.
  SetWindowTextA(e, "x");
  EXPECT_EQ(count_colour(client_image(e), grey), 0);
}

TEST_F(EditTest, CaretBlinksOnItsTimerAndInvertsThePixelsItCovers) {
  g_rec.edit_background = RGB(255, 255, 255);
  HWND e = focused_edit(0, "");
  RECT caret{};
  ASSERT_TRUE(platform::caret_visible_now(&caret));
  EXPECT_EQ(caret.right - caret.left, 1);
  int x = caret.left, y = (caret.top + caret.bottom) / 2;
  // The caret is drawn by inverting the pixels it covers, so on white it shows black.
  EXPECT_EQ(client_image(e).rgb(x, y), RGB(0, 0, 0)) << "white inverted";
  // Each blink period on the test clock toggles the caret: hidden, then shown, then hidden again
  // before the typing.
  platform::advance_test_clock(GetCaretBlinkTime());
  platform::pump_messages();
  EXPECT_FALSE(platform::caret_visible_now());
  EXPECT_EQ(client_image(e).rgb(x, y), RGB(255, 255, 255));
  platform::advance_test_clock(GetCaretBlinkTime());
  platform::pump_messages();
  EXPECT_TRUE(platform::caret_visible_now());
  EXPECT_EQ(client_image(e).rgb(x, y), RGB(0, 0, 0));
  // Typing moves it and shows it at once; the old place is clean again.
  platform::advance_test_clock(GetCaretBlinkTime());
  platform::pump_messages();
  // The caret is typed at while hidden, yet it shows at once one character to the right.
  type("W");
  RECT moved{};
  ASSERT_TRUE(platform::caret_visible_now(&moved));
  EXPECT_GT(moved.left, caret.left);
  platform::WindowImage img = client_image(e);
  EXPECT_EQ(img.rgb(moved.left, y), RGB(0, 0, 0));
  // The caret is gone with the focus.
  SetFocus(nullptr);
  img = client_image(e);
  // Losing the focus takes the caret away, and the pixel at its last place is white again.
  EXPECT_EQ(img.rgb(moved.left, y), RGB(255, 255, 255));
}

// ---- Mouse and scrolling ---------------------------------------------------------------------------------

TEST_F(EditTest, ClicksPlaceTheCaretDragsSelectAndDoubleClicksTakeAWord) {
  HWND e = edit(0, "one 中文字 three");  // one_ = 0..4, 中文字 = 4..10, _ = 10, three = 11..16
  // The click lands just right of the boundary before character 2, which puts the caret at 2 and
  // the focus on the edit.
  click(e, x_of(e, 2) + 1, 8);
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(sel(e), std::make_pair(2, 2));
  // Drag from 1 to 8.
  platform::advance_test_clock(1000);
  mouse(e, x_of(e, 1) + 1, 8, true);
  POINT to = screen(e, x_of(e, 8) + 1, 8);
  platform::inject_mouse_move(to.x, to.y);
  platform::pump_messages();
  mouse(e, x_of(e, 8) + 1, 8, false);
  EXPECT_EQ(sel(e), std::make_pair(1, 8));
  // Shift+click extends from the anchor.
  platform::inject_key(VK_SHIFT, true);
  // The anchor stays at 1 from the drag, so Shift+click at 12 gives the range 1..12.
  click(e, x_of(e, 12) + 1, 8);
  platform::inject_key(VK_SHIFT, false);
  platform::pump_messages();
  EXPECT_EQ(sel(e), std::make_pair(1, 12));
  // Double clicks: the Chinese word with its trailing blank, an ASCII word.
  double_click(e, (x_of(e, 6) + x_of(e, 8)) / 2, 8);
  EXPECT_EQ(sel(e), std::make_pair(4, 11));
  double_click(e, x_of(e, 13), 8);
  EXPECT_EQ(sel(e), std::make_pair(11, 16));
}

TEST_F(EditTest, LongTextScrollsSoTheCaretStaysInView) {
  HWND e = focused_edit(0, "", 60);
  RECT rc;
  GetClientRect(e, &rc);
  std::string long_text;
  // Forty letters, 'a' to 'z' and then 'a' to 'n', are far wider than the 60-pixel edit.
  for (int i = 0; i < 40; ++i) long_text += char('a' + i % 26);
  type(long_text.c_str());
  EXPECT_EQ(text_of(e), long_text);
  int end_x = x_of(e, 40);
  EXPECT_GE(end_x, rc.left);
  EXPECT_LT(end_x, rc.right) << "the end of the text is in view";
  EXPECT_LT(x_of(e, 0), rc.left) << "its start scrolled out on the left";
  EXPECT_GE(g_rec.count("EN_HSCROLL"), 1);
  key(VK_HOME);
  // The text starts at x 1, which is the left margin.
  EXPECT_EQ(x_of(e, 0), 1) << "back at the left margin";
  EXPECT_EQ(caret_x(), 1);
  chord(VK_SHIFT, VK_END);
  EXPECT_EQ(sel(e), std::make_pair(0, 40));
  EXPECT_LT(x_of(e, 40), rc.right);
  // Ctrl+arrows go by words.
  SetWindowTextA(e, "ab cd ef");
  SendMessageA(e, EM_SETSEL, 0, 0);
  // Ctrl+Right stops at the start of "cd", byte 3; Ctrl+Left goes back to 0.
  chord(VK_CONTROL, VK_RIGHT);
  EXPECT_EQ(sel(e), std::make_pair(3, 3));
  chord(VK_CONTROL, VK_LEFT);
  EXPECT_EQ(sel(e), std::make_pair(0, 0));
}

// ---- The framework's class ---------------------------------------------------------------------------------

constexpr int kDialogId = 9301;
constexpr int kNameId = 1048;
constexpr int kPortId = 1050;

class CPortDlg : public CDialog {
 public:
  // The dialog is created from the template registered under kDialogId.
  CPortDlg() : CDialog(kDialogId, nullptr) {}
  CEdit name;
  CString name_text = "相机";
  int port = 80;
  int changes = 0;

 protected:
  // DDX_Control attaches name to the edit. DDX_Text moves the text each way, and DDV_MaxChars both
  // checks the length and limits the edit to 8 bytes. The port goes through integer DDX_Text.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kNameId, name);
    DDX_Text(dx, kNameId, name_text);
    DDV_MaxChars(dx, name_text, 8);
    DDX_Text(dx, kPortId, port);
  }
  // The message map calls this on every EN_CHANGE from the name edit.
  afx_msg void OnNameChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPortDlg, CDialog)
  ON_EN_CHANGE(kNameId, OnNameChange)
END_MESSAGE_MAP()

TEST_F(EditTest, CEditInADialogExchangesTextAndReportsChanges) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.cx = 150;
  t.cy = 60;
  t.font_face = "Tahoma";
  t.font_points = 8;
  t.items = {{WC_EDIT, "", kNameId, 7, 7, 100, 14, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
             {WC_EDIT, "", kPortId, 7, 25, 100, 14, WS_VISIBLE | WS_TABSTOP | ES_NUMBER, WS_EX_CLIENTEDGE}};
  // The template is registered before Create, which looks it up by ID. Creation runs the data
  // exchange into the controls, so they hold "相机" and "80".
  platform::register_dialog_template(kDialogId, t);
  CPortDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  EXPECT_EQ(text_of(dlg.name.m_hWnd), "相机");
  EXPECT_EQ(dlg.name.GetLimitText(), 8u) << "DDV_MaxChars limits the edit";
  EXPECT_EQ(text_of(GetDlgItem(dlg.m_hWnd, kPortId)), "80");

  dlg.name.SetFocus();
  dlg.name.SetSel(0, -1);
  int a = 0, b = 0;
  dlg.name.GetSel(a, b);
  // "相机" is 4 bytes, so selecting all gives 0..4.
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 4));
  dlg.changes = 0;
  // The replacement sends one EN_CHANGE, and its TRUE argument keeps an undo. "摄像头1" is 7 bytes,
  // within the limit of 8.
  dlg.name.ReplaceSel("摄像头1", TRUE);
  EXPECT_EQ(dlg.changes, 1);
  EXPECT_TRUE(dlg.name.CanUndo());
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(std::string(dlg.name_text), "摄像头1");

  // An empty number is refused, not taken as 0.
  SetDlgItemTextA(dlg.m_hWnd, kPortId, "");
  int boxes = 0;
  // The handler counts message boxes and answers IDOK, so the validation failure shows up without
  // a real box.
  platform::set_message_box_handler([&](const char*, const char*, unsigned) {
    ++boxes;
    return IDOK;
  });
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  // The handler is cleared so later tests do not use it.
  platform::set_message_box_handler({});
  EXPECT_EQ(boxes, 1);
  // The failed exchange leaves port at its earlier value.
  EXPECT_EQ(dlg.port, 80);
  dlg.DestroyWindow();
}

}  // namespace

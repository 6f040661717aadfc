// The layer's one visual style: every standard control rendered in its
// normal, hot (mouse over it), pressed, focused and disabled states shows the
// colours of the theme table at a few telling pixels (borders, fills, the
// accent); the dialog frame and caption are flat and light; the system colours
// and brushes answer from the same table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/gui/windows.h"
#include "tests/support/control_parent.h"

namespace {

using platform::gui::VisualStyle;
using platform::gui::visual_style;

// The order of these states is the index used by kStateNames, by each case's probe array and by
// the loops in both tests, so a new state must go before kStateCount and get a name in the same
// position.
enum State { kNormal, kHot, kPressed, kFocused, kDisabled, kStateCount };
// Indexed by State and used only in failure messages, so its entries must stay in step with the
// enum.
const char* const kStateNames[kStateCount] = {"normal", "hot", "pressed", "focused", "disabled"};

using Locator = std::function<POINT(HWND)>;

// One pixel to look at, in the control's window coordinates, and the theme
// colour it must have.
struct Probe {
  Locator at;
  // A pointer to a member of the theme table rather than a colour value, so the expected colour is
  // read from visual_style() when the probe is checked.
  COLORREF VisualStyle::*color;
  const char* what;
};

// A fixed point; negative coordinates count from the right or bottom edge.
Locator at(int x, int y) {
  // Coordinates are relative to the window rectangle's top-left, frame included. For an
  // 80-pixel-wide button, x = -1 gives 80 - 1 = 79, its last column.
  return [x, y](HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{x < 0 ? r.right - r.left + x : x, y < 0 ? r.bottom - r.top + y : y};
  };
}

// A point of the client area, given in client coordinates by `f`.
Locator client(std::function<POINT(HWND)> f) {
  // Converts a client point to window coordinates through the screen. If the client area starts 2
  // px in from the window edge, client (0, 0) comes out as (2, 2), which is how render_window's
  // image is indexed.
  return [f](HWND hwnd) {
    POINT p = f(hwnd);
    ClientToScreen(hwnd, &p);
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{p.x - r.left, p.y - r.top};
  };
}

// One control under test. make builds it on the shared parent, press_at says where the mouse goes
// for hot and pressed, and probes lists, per State, the pixels and theme colours to compare.
struct ControlCase {
  const char* name;
  std::function<HWND(HWND parent)> make;
  Locator press_at;  // where the mouse goes for hot and pressed (client coordinates)
  std::array<std::vector<Probe>, kStateCount> probes;  // empty: the state has no look of its own
};

// Every control goes at (20, 20) in the parent with id 100, so check() destroys each one before
// the next is built. w and h are the window size, borders included.
HWND child(HWND parent, const char* cls, const char* text, DWORD style, int w, int h, DWORD ex = 0) {
  return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20, 20, w, h, parent,
                         reinterpret_cast<HMENU>(uintptr_t(100)), nullptr, nullptr);
}

// The middle of the client area in client coordinates. An 80 x 24 client gives (40, 12).
Locator centre() {
  return [](HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return POINT{r.right / 2, r.bottom / 2};
  };
}

// ---- The controls and what they show ------------------------------------------------------------

HWND make_check(HWND parent, DWORD type, bool checked) {
  HWND b = child(parent, WC_BUTTONA, "Check me", type, 120, 20);
  // The check state is set before the first pump, so the control is painted checked from the
  // start.
  if (checked) SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
  return b;
}

HWND make_combo(HWND parent) {
  // Two items give the drop-down list something to show. While pressed the list opens, and check()
  // closes it with Escape afterwards.
  HWND c = child(parent, WC_COMBOBOXA, "", CBS_DROPDOWNLIST, 120, 120);
  SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
  return c;
}

HWND make_list_box(HWND parent) {
  HWND l = child(parent, WC_LISTBOXA, "", LBS_NOTIFY | LBS_HASSTRINGS, 120, 80, WS_EX_CLIENTEDGE);
  for (const char* t : {"one", "two", "three"}) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // Selects row 0 so that the probe at (8, 4) falls on a selected row. That row must show soft
  // accent while unfocused and full accent when focused.
  SendMessageA(l, LB_SETCURSEL, 0, 0);
  return l;
}

HWND make_list_view(HWND parent) {
  // LVS_SHOWSELALWAYS keeps the selection drawn without focus, which the normal-state probe for
  // the selected row depends on.
  HWND l = child(parent, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 220, 100,
                 WS_EX_CLIENTEDGE);
  // With full-row select the selection colour reaches past the item's text, where list_view_row
  // probes 150 px in.
  SendMessageA(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 180;
  col.pszText = const_cast<char*>("Name");
  SendMessageA(l, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("one");
  SendMessageA(l, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  LVITEMA state{};
  // Both the mask and the value are LVIS_SELECTED, so only the selected bit of item 0 changes.
  state.stateMask = state.state = LVIS_SELECTED;
  SendMessageA(l, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  return l;
}

// A point in the list view's first row, right of its text.
POINT list_view_row(HWND l) {
  RECT r{};
  // For LVM_GETITEMRECT, left carries in which rectangle is wanted, and the call overwrites all of
  // r. The x of left + 150 stays inside the 180-pixel column but right of the short text "one".
  r.left = LVIR_BOUNDS;
  SendMessageA(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  return POINT{r.left + 150, (r.top + r.bottom) / 2};
}

HWND make_tree_view(HWND parent) {
  HWND t = child(parent, WC_TREEVIEWA, "", TVS_SHOWSELALWAYS, 150, 100, WS_EX_CLIENTEDGE);
  TVINSERTSTRUCTA ins{};
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<char*>("root item");
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(t, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  // Putting the caret on the item is what tree_label finds again with TVGN_CARET.
  SendMessageA(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return t;
}

// The left end of the selected tree item's label (its padding, no text).
POINT tree_label(HWND t) {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(t, TVM_GETNEXTITEM, TVGN_CARET, 0));
  RECT r{};
  std::memcpy(&r, &item, sizeof item);  // the item goes in where the rectangle comes out
  // TRUE asks for the label's rectangle only, so r.left is where the label's padding begins rather
  // than the row's left edge.
  SendMessageA(t, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  return POINT{r.left, (r.top + r.bottom) / 2};
}

HWND make_tab(HWND parent) {
  HWND t = child(parent, WC_TABCONTROLA, "", 0, 200, 100);
  for (const char* text : {"First", "Second"}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(text);
    // Inserting at the current count appends: "First" goes to index 0 and "Second" to index 1.
    // selected_tab reads item 0.
    SendMessageA(t, TCM_INSERTITEMA, SendMessageA(t, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
  }
  return t;
}

// The selected tab stands 2 px above its item rectangle.
RECT selected_tab(HWND t) {
  RECT r{};
  SendMessageA(t, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  // Inflating by 2 on every side moves the top up by 2. An item rectangle with top 4 gives a probe
  // row of 2.
  InflateRect(&r, 2, 2);
  return r;
}

HWND make_trackbar(HWND parent) {
  HWND t = child(parent, TRACKBAR_CLASSA, "", 0, 200, 30);
  // Range 0 to 100 with the position at 50 puts the thumb mid-channel, so the channel left of it
  // is long enough for the probe at its left end plus 4.
  SendMessageA(t, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  SendMessageA(t, TBM_SETPOS, TRUE, 50);
  return t;
}

RECT thumb_of(HWND t) {
  RECT r{};
  // The thumb rectangle is in client coordinates, which is why every locator built on it is
  // wrapped in client().
  SendMessageA(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

// A vertical bar 17 x 150 whose thumb is 11 px long at the top of the track
// (rows 17 to 27): a page of 10 in a range of 100.
HWND make_scroll_bar(HWND parent) {
  HWND b = child(parent, WC_SCROLLBARA, "", SBS_VERT, 17, 150);
  // The fields run in the order cbSize, fMask, min 0, max 99, page 10, position 0, track position
  // 0.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
  SetScrollInfo(b, SB_CTL, &si, TRUE);
  return b;
}

HWND make_progress(HWND parent) {
  HWND p = child(parent, PROGRESS_CLASSA, "", PBS_SMOOTH, 200, 14);
  // Position 50 of the range leaves x 10 of the 200-pixel bar in the done part and x 190 in the
  // part still to do.
  SendMessageA(p, PBM_SETPOS, 50, 0);
  return p;
}

// Built anew on each call, so the locators' lambdas share nothing between runs.
std::vector<ControlCase> control_cases() {
  using V = VisualStyle;
  // Shorthand for a fixed client point, turned into window coordinates by client().
  auto tp = [](int x, int y) { return client([x, y](HWND) { return POINT{x, y}; }); };
  return {
      {"push button", [](HWND p) { return child(p, WC_BUTTONA, "OK", BS_PUSHBUTTON, 80, 24); }, centre(),
       {{{{at(0, 0), &V::border, "border"}, {at(3, 3), &V::button_face, "face"}},
         {{at(0, 0), &V::accent, "border"}, {at(3, 3), &V::button_hot, "face"}},
         {{at(3, 3), &V::button_pressed, "face"}},
         {{at(0, 0), &V::accent, "border"}, {at(1, 1), &V::accent, "focus ring"}, {at(3, 3), &V::button_face, "face"}},
         {{at(0, 0), &V::disabled_border, "border"}, {at(3, 3), &V::disabled_face, "face"}}}}},
      {"default button", [](HWND p) { return child(p, WC_BUTTONA, "OK", BS_DEFPUSHBUTTON, 80, 24); }, centre(),
       {{{{at(0, 0), &V::accent, "border"}, {at(3, 3), &V::accent, "fill"}},
         {{at(3, 3), &V::accent_hot, "fill"}},
         {{at(3, 3), &V::accent_pressed, "fill"}},
         {{at(2, 2), &V::accent_text, "focus ring"}, {at(4, 4), &V::accent, "fill"}},
         {{at(3, 3), &V::accent_disabled, "fill"}}}}},
      // The box is the 13 x 13 square at (0, 3); the label starts at x 17.
      {"check box, checked", [](HWND p) { return make_check(p, BS_AUTOCHECKBOX, true); }, tp(6, 10),
       {{{{at(1, 4), &V::accent, "box"}, {at(0, 3), &V::accent, "box border"}},
         {{at(1, 4), &V::accent_hot, "box"}},
         {{at(1, 4), &V::accent_pressed, "box"}},
         {{at(15, 10), &V::accent, "focus outline"}},
         {{at(1, 4), &V::accent_disabled, "box"}}}}},
      {"check box, unchecked", [](HWND p) { return make_check(p, BS_AUTOCHECKBOX, false); }, tp(6, 10),
       {{{{at(1, 4), &V::field, "box"}, {at(0, 3), &V::border_hot, "box border"}},
         {{at(0, 3), &V::accent, "box border"}, {at(1, 4), &V::field, "box"}},
         {{at(1, 4), &V::accent_soft, "box"}},
         {{at(15, 10), &V::accent, "focus outline"}},
         {{at(1, 4), &V::disabled_face, "box"}, {at(0, 3), &V::disabled_border, "box border"}}}}},
      {"radio button", [](HWND p) { return make_check(p, BS_AUTORADIOBUTTON, false); }, tp(6, 10),
       {{{{at(6, 9), &V::field, "circle"}},
         {{at(6, 3), &V::accent, "ring"}},
         {{at(6, 9), &V::accent_soft, "circle"}},
         {{at(15, 10), &V::accent, "focus outline"}},
         {{at(6, 9), &V::disabled_face, "circle"}}}}},
      {"radio button, checked", [](HWND p) { return make_check(p, BS_AUTORADIOBUTTON, true); }, tp(6, 10),
       {{{{at(6, 9), &V::accent, "dot"}, {at(6, 3), &V::accent, "ring"}}, {}, {}, {},
         {{at(6, 9), &V::accent_disabled, "dot"}}}}},
      {"group box", [](HWND p) { return child(p, WC_BUTTONA, "Group", BS_GROUPBOX, 150, 60); }, centre(),
       {{{{at(0, 30), &V::border, "line"}, {at(-1, 30), &V::border, "line"}, {at(0, -1), &V::border, "line"}},
         {}, {}, {}, {{at(0, 30), &V::border, "line"}}}}},
      {"edit", [](HWND p) { return child(p, WC_EDITA, "text", ES_AUTOHSCROLL, 120, 22, WS_EX_CLIENTEDGE); }, centre(),
       {{{{at(0, 0), &V::border, "border"}, {at(1, 1), &V::field, "field"}},
         {},
         {},
         {{at(0, 0), &V::accent, "border"}, {at(-1, -1), &V::accent, "border"}},
         {{at(0, 0), &V::disabled_border, "border"}, {at(1, 1), &V::surface, "field"}}}}},
      {"combo box", make_combo, client([](HWND c) {
         RECT r;
         GetClientRect(c, &r);
         // Eight pixels in from the client's right edge, half-way down: the drop button, whose
         // face the probe at(-4, 4) checks.
         return POINT{r.right - 8, r.bottom / 2};
       }),
       {{{{at(0, 0), &V::border, "border"}, {at(-4, 4), &V::field, "button"}},
         {{at(0, 0), &V::border_hot, "border"}, {at(-4, 4), &V::button_hot, "button"}},
         {{at(0, 0), &V::accent, "border"}, {at(-4, 4), &V::button_pressed, "button"}},
         {{at(0, 0), &V::accent, "border"}},
         {{at(0, 0), &V::disabled_border, "border"}}}}},
      {"list box", make_list_box, centre(),
       {{{{at(0, 0), &V::border, "border"}, {at(8, 4), &V::accent_soft, "selection"}},
         {},
         {},
         {{at(0, 0), &V::accent, "border"}, {at(8, 4), &V::accent, "selection"}},
         {{at(0, 0), &V::disabled_border, "border"}}}}},
      {"list view", make_list_view, centre(),
       {{{{at(0, 0), &V::border, "border"}, {client(list_view_row), &V::accent_soft, "selected row"},
          {at(3, 3), &V::field, "header"}},
         {},
         {},
         {{at(0, 0), &V::accent, "border"}, {client(list_view_row), &V::accent, "selected row"}},
         {{at(0, 0), &V::disabled_border, "border"}}}}},
      {"tree view", make_tree_view, centre(),
       {{{{at(0, 0), &V::border, "border"}, {client(tree_label), &V::accent_soft, "selected label"}},
         {},
         {},
         {{at(0, 0), &V::accent, "border"}, {client(tree_label), &V::accent, "selected label"}},
         {{at(0, 0), &V::disabled_border, "border"}}}}},
      {"tab control", make_tab, centre(),
       {{{{client([](HWND t) {
             RECT r = selected_tab(t);
             // Four pixels in along the top row of the inflated rectangle, which is the selected
             // tab's top line.
             return POINT{r.left + 4, r.top};
           }),
           &V::accent, "selected tab's top line"},
          {at(0, -1), &V::border, "page border"},
          {at(100, 60), &V::surface, "page"}},
         {},
         {},
         {{client([](HWND t) {
             RECT r = selected_tab(t);
             // Three pixels in and five down, inside the selected tab where its focus outline is
             // drawn.
             return POINT{r.left + 3, r.top + 5};
           }),
           &V::accent, "focus outline"}},
         {{client([](HWND t) {
             RECT r = selected_tab(t);
             return POINT{r.left + 4, r.top};
           }),
           &V::disabled_border, "selected tab's top line"}}}}},
      {"progress bar", make_progress, centre(),
       {{{{at(10, 7), &V::accent, "done"}, {at(190, 7), &V::track, "to do"}}, {}, {}, {},
         {{at(10, 7), &V::accent_disabled, "done"}, {at(190, 7), &V::track, "to do"}}}}},
      {"trackbar", make_trackbar, client([](HWND t) {
         RECT r = thumb_of(t);
         // The thumb's centre, so hot and pressed act on the thumb rather than on the channel.
         return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
       }),
       {{{{client([](HWND t) { return POINT{thumb_of(t).left, thumb_of(t).top + 5}; }), &V::border_hot, "thumb border"},
          {client([](HWND t) { return POINT{thumb_of(t).left + 3, thumb_of(t).top + 3}; }), &V::field, "thumb"},
          {client([](HWND t) {
             RECT c{};
             SendMessageA(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&c));
             // Four pixels into the channel from its left end, half-way down. With the thumb at 50
             // this lies before the thumb, where the filled part is drawn.
             return POINT{c.left + 4, (c.top + c.bottom) / 2};
           }),
           &V::accent, "channel up to the thumb"}},
         {{client([](HWND t) { return POINT{thumb_of(t).left, thumb_of(t).top + 5}; }), &V::accent, "thumb border"}},
         {{client([](HWND t) { return POINT{thumb_of(t).left + 3, thumb_of(t).top + 3}; }), &V::accent_pressed, "thumb"}},
         {{at(0, 0), &V::accent, "focus outline"}},
         {{client([](HWND t) { return POINT{thumb_of(t).left, thumb_of(t).top + 5}; }), &V::disabled_border,
           "thumb border"}}}}},
      {"scroll bar", make_scroll_bar, tp(8, 22),
       {{{{at(8, 22), &V::scroll_thumb, "thumb"}, {at(1, 22), &V::scroll_track, "beside the thin thumb"},
          {at(8, 80), &V::scroll_track, "track"}},
         {{at(8, 22), &V::scroll_thumb_hot, "thumb"}},
         {{at(8, 22), &V::scroll_thumb_pressed, "thumb"}},
         {},
         {{at(8, 22), &V::scroll_track, "no thumb"}}}}},
      {"month calendar", [](HWND p) { return child(p, MONTHCAL_CLASSA, "", 0, 230, 170); }, centre(),
       {{{{at(3, 3), &V::caption, "title band"}}, {}, {}, {}, {}}}},
      {"date-time picker",
       [](HWND p) { return child(p, DATETIMEPICK_CLASSA, "", DTS_UPDOWN, 100, 22, WS_EX_CLIENTEDGE); }, centre(),
       {{{{at(0, 0), &V::border, "border"}, {at(2, 2), &V::field, "field"}},
         {},
         {},
         {{at(0, 0), &V::accent, "border"}},
         {{at(0, 0), &V::disabled_border, "border"}, {at(2, 2), &V::surface, "field"}}}}},
  };
}

// parent_, make_parent and key come from the base fixture. SetUp builds a fresh parent for each
// test.
class VisualStyleTest : public test_support::ControlParentTest {
 protected:
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The parent handles nothing itself, so no notification from a child changes what is rendered.
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  void SetUp() override { make_parent("VisualStyleTestParent", parent_proc); }

  // The mouse far from every window, the focus on the parent.
  void rest() {
    // Screen point (2, 2) moves the pointer off the control's spot, so no hot look carries over
    // from an earlier case.
    platform::inject_mouse_move(2, 2);
    SetFocus(parent_);
    platform::pump_messages();
  }

  // Puts a fresh control into `state`, renders it and checks its probes.
  void check(const ControlCase& c, State state) {
    // Resetting the pointer and focus before the control exists means it starts in the plain
    // state. The pump after creation lets creation and first painting finish before any input.
    rest();
    HWND control = c.make(parent_);
    ASSERT_TRUE(control) << c.name;
    platform::pump_messages();
    POINT press = c.press_at(control);
    // Input injection takes screen coordinates, while press_at gives a point relative to the
    // control.
    ClientToScreen(control, &press);
    switch (state) {
      case kNormal: break;
      case kHot:
        platform::inject_mouse_move(press.x, press.y);
        break;
      case kPressed:
        platform::inject_mouse_move(press.x, press.y);
        platform::inject_mouse_button(platform::MouseButton::kLeft, true, press.x, press.y);
        break;
      case kFocused: SetFocus(control); break;
      case kDisabled: EnableWindow(control, FALSE); break;
      default: break;
    }
    // The pump delivers the injected input and any repaint it causes before the image is taken.
    platform::pump_messages();
    platform::WindowImage img = platform::render_window(control);
    for (const Probe& p : c.probes[state]) {
      POINT pt = p.at(control);
      // A locator that lands outside the image stops this check rather than reading a pixel that
      // does not exist.
      ASSERT_TRUE(pt.x >= 0 && pt.y >= 0 && pt.x < img.width && pt.y < img.height)
          << c.name << " " << kStateNames[state] << ": " << p.what << " lies outside";
      // The member pointer is applied to the live theme table, so a change to the table changes
      // both the rendering and the expectation.
      COLORREF want = visual_style().*(p.color);
      COLORREF got = img.rgb(pt.x, pt.y);
      EXPECT_EQ(got, want) << c.name << ", " << kStateNames[state] << ": " << p.what << " at (" << pt.x << ", "
                           << pt.y << ") is " << std::hex << got << " not " << want;
    }
    // Releasing the button after the probes leaves the mouse up for the next case. Without it the
    // next control would begin under a held press.
    if (state == kPressed) {
      platform::inject_mouse_button(platform::MouseButton::kLeft, false, press.x, press.y);
      platform::pump_messages();
      key(VK_ESCAPE);  // a combo box's list closes
    }
    // Destroying the control frees the (20, 20) spot. The pump lets the destruction finish before
    // the next check calls rest().
    DestroyWindow(control);
    platform::pump_messages();
  }
};

TEST_F(VisualStyleTest, EveryControlShowsTheThemeInEachOfItsStates) {
  // Each state with probes gets a control of its own through check(). States with empty probe
  // lists are skipped, because they have no look of their own.
  for (const ControlCase& c : control_cases())
    for (int s = 0; s < kStateCount; ++s)
      if (!c.probes[size_t(s)].empty()) check(c, State(s));
}

// The states differ from one another where a user must tell them apart:
// the mouse over a button, its press, its focus and its being disabled
// each change its look.
TEST_F(VisualStyleTest, AButtonsStatesLookDifferent) {
  // Each entry holds one state's whole pixel buffer, compared below pixel by pixel through vector
  // equality.
  std::vector<std::vector<uint32_t>> looks;
  for (int s = 0; s < kStateCount; ++s) {
    rest();
    HWND b = child(parent_, WC_BUTTONA, "OK", BS_PUSHBUTTON, 80, 24);
    platform::pump_messages();
    // The middle of the 80 x 24 button in client coordinates, converted to the screen for
    // injection.
    POINT c{40, 12};
    ClientToScreen(b, &c);
    if (s == kHot || s == kPressed) platform::inject_mouse_move(c.x, c.y);
    if (s == kPressed) platform::inject_mouse_button(platform::MouseButton::kLeft, true, c.x, c.y);
    if (s == kFocused) SetFocus(b);
    if (s == kDisabled) EnableWindow(b, FALSE);
    platform::pump_messages();
    looks.push_back(platform::render_window(b).pixels);
    // The button is released only after the image is taken, so the pressed look is what gets
    // recorded.
    if (s == kPressed) platform::inject_mouse_button(platform::MouseButton::kLeft, false, c.x, c.y);
    DestroyWindow(b);
    platform::pump_messages();
  }
  // Every pair is compared once; five states give ten comparisons.
  for (int a = 0; a < kStateCount; ++a)
    for (int b = a + 1; b < kStateCount; ++b)
      EXPECT_NE(looks[size_t(a)], looks[size_t(b)]) << kStateNames[a] << " and " << kStateNames[b];
}

// A dialog's frame: a 1-px outline, a light caption band like the main
// window's (greyer while another window is active) with dark text, and a
// flat close box: no dark-blue bar, no bevel.
TEST_F(VisualStyleTest, TheDialogFrameAndCaptionAreFlatAndLight) {
  const VisualStyle& vs = visual_style();
  // The parent's class, registered in SetUp, serves for the dialog too. With no parent or owner it
  // is a top-level popup.
  HWND dlg = CreateWindowExA(WS_EX_DLGMODALFRAME, "VisualStyleTestParent", "Dialog",
                             WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 150, 150, 200, 120,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg);
  SetActiveWindow(dlg);
  platform::pump_messages();
  platform::WindowImage img = platform::render_window(dlg);
  // The frame thickness and caption height locate the caption band: rows frame to frame + caption
  // - 1.
  int frame = GetSystemMetrics(SM_CXDLGFRAME);
  int caption = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(img.rgb(0, 0), vs.frame);
  EXPECT_EQ(img.rgb(img.width - 1, img.height - 1), vs.frame);
  EXPECT_EQ(img.rgb(1, 1), vs.caption) << "the frame inside the outline is the caption's band";
  // The middle of the band, both across and down, away from the title text and the close box.
  EXPECT_EQ(img.rgb(img.width / 2, frame + caption / 2), vs.caption);
  // The close box: a cross of the glyph colour on the band, no box.
  int close_ink = 0, dark_blue = 0;
  // Scans a square as tall as the caption at the band's right end. With frame 3, caption 18 and
  // width 200, x runs from 179 to 196.
  for (int y = frame; y < frame + caption; ++y)
    for (int x = img.width - frame - caption; x < img.width - frame; ++x) {
      if (img.rgb(x, y) == vs.close_glyph) ++close_ink;
    }
  // Counts pixels of exactly this colour anywhere in the dialog, frame and client included.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.rgb(x, y) == RGB(10, 36, 106)) ++dark_blue;
  // More than 8 pixels of the glyph colour are required in that square.
  EXPECT_GT(close_ink, 8) << "the close box's cross shows";
  EXPECT_EQ(dark_blue, 0) << "no dark-blue caption";
  // The title: dark text on the light band.
  int ink = 0;
  for (int y = frame; y < frame + caption; ++y)
    for (int x = frame; x < img.width / 2; ++x) {
      COLORREF c = img.rgb(x, y);
      // A pixel counts as dark when the mean of its channels is below 128, that is a sum under
      // 384. (100, 100, 100) sums to 300 and counts; (200, 200, 200) sums to 600 and does not.
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++ink;
    }
  EXPECT_GT(ink, 5) << "the title shows";

  // Activating the parent leaves the dialog inactive, so the same point of its band must now show
  // the inactive caption colour.
  SetActiveWindow(parent_);
  platform::pump_messages();
  img = platform::render_window(dlg);
  EXPECT_EQ(img.rgb(img.width / 2, frame + caption / 2), vs.caption_inactive) << "inactive";
  DestroyWindow(dlg);
}

// Code that asks the system for colours gets the theme's: the values and
// what the system brushes paint.
TEST_F(VisualStyleTest, SystemColoursAndBrushesAnswerFromTheTheme) {
  const VisualStyle& vs = visual_style();
  struct Case {
    int index;
    COLORREF want;
  };
  // Each entry pairs a system colour index with the theme colour it must report, checked both as a
  // value and as what its brush paints.
  const Case cases[] = {
      {COLOR_BTNFACE, vs.surface},          {COLOR_WINDOW, vs.field},         {COLOR_WINDOWTEXT, vs.text},
      {COLOR_BTNTEXT, vs.text},             {COLOR_HIGHLIGHT, vs.accent},     {COLOR_HIGHLIGHTTEXT, vs.accent_text},
      {COLOR_GRAYTEXT, vs.disabled_text},   {COLOR_ACTIVECAPTION, vs.caption}, {COLOR_CAPTIONTEXT, vs.caption_text},
      {COLOR_INACTIVECAPTION, vs.caption_inactive}, {COLOR_SCROLLBAR, vs.scroll_track},
      {COLOR_INFOBK, vs.tooltip},           {COLOR_INFOTEXT, vs.tooltip_text}, {COLOR_WINDOWFRAME, vs.border},
  };
  // A 20 x 20 static child serves as a canvas. Its size matches the rectangle filled below.
  HWND canvas = child(parent_, "Static", "", 0, 20, 20);
  platform::render_window(canvas);  // its own painting done first
  for (const Case& c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.want) << c.index;
    HDC hdc = GetDC(canvas);
    RECT r{0, 0, 20, 20};
    // The brush fills the whole canvas, so the centre pixel at (10, 10) shows the brush's colour
    // whatever the static itself drew.
    FillRect(hdc, &r, GetSysColorBrush(c.index));
    ReleaseDC(canvas, hdc);
    // The canvas is rendered again for each index, so each brush's fill is checked on its own.
    EXPECT_EQ(platform::render_window(canvas).rgb(10, 10), c.want) << "brush " << c.index;
  }
  DestroyWindow(canvas);
}

}  // namespace

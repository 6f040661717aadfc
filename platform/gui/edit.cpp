// The single-line "Edit" control. See edit.h.
//
// Positions are byte offsets into the GBK text and always lie on a
// character start: a double-byte character is one step of the caret, one
// unit of a selection and is inserted or removed whole. Geometry: the text
// starts at the left margin, shifted left by the horizontal scroll (pixels);
// x_of(pos) is where the caret stands before the character at pos. Text is
// vertically centred in the client area.
#include "platform/gui/edit.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/base/text_codec.h"
#include "platform/gdi/font_engine.h"
#include "platform/gui/caret.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/control_support.h"

// The control treats every byte in this range as the start of a double-byte character, whatever
// follows it. char_length handles a lead byte that is the last byte of the text.
BOOL IsDBCSLeadByte(BYTE b) { return b >= 0x81 && b <= 0xFE; }

namespace platform::gui {

namespace {

// This is the text limit in bytes until EM_LIMITTEXT changes it. A double-byte character counts as
// two bytes.
constexpr int kDefaultLimit = 30000;
// EM_LIMITTEXT with zero sets this value, and any larger request is capped at it.
constexpr int kNoLimit = 0x7FFFFFFE;
// This is the margin on each side of the text in pixels. It is restored when EM_SETMARGINS passes
// EC_USEFONTINFO.
constexpr int kMargin = 1;

// Holds the text and selection from just before the latest undoable change. Undo swaps it with the
// current state, so there is one level and a second undo redoes.
struct Snapshot {
  std::string text;
  int anchor = 0, caret = 0;
};

// Per-window state kept by states(). anchor and caret are byte offsets that stay on character
// starts. scroll applies only while the text is wider than the view.
struct EditState {
  std::string text;
  int anchor = 0;  // the fixed end of the selection
  int caret = 0;   // the moving end, where the caret stands
  int scroll = 0;  // pixels
  int limit = kDefaultLimit;
  char mask = 0;   // the password character; 0 shows the text
  bool modified = false;
  bool focused = false;
  bool mouse_down = false;
  unsigned char pending_lead = 0;  // first byte of a double-byte character typed as two WM_CHARs
  bool can_undo = false;
  Snapshot undo;
  std::string cue;  // GBK
  bool cue_when_focused = false;
  HFONT font = nullptr;
  int left_margin = kMargin;
  int right_margin = kMargin;
  int text_height = 13;
  // measure fills text.size()+1 entries. Both bytes of a double-byte character get the x of its
  // start, and the last entry holds the full width. Any change to the text, mask, font or style
  // must clear this cache unless the text length changes.
  std::vector<int> xs;  // x of each byte position from the text's start; empty = to measure
};

// The registry is allocated once and never deleted, so it is never destroyed at exit.
ControlStates<EditState>& states() {
  static auto* s = new ControlStates<EditState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
// Reads the style on every call, so EM_SETREADONLY takes effect at once.
bool read_only(HWND hwnd) { return style_of(hwnd) & ES_READONLY; }

// ---- Characters --------------------------------------------------------------------------

bool is_lead(char c) { return IsDBCSLeadByte(BYTE(c)); }

// A lead byte counts as two bytes only when another byte follows it, so stepping never passes the
// end. The byte at pos must exist.
int char_length(const std::string& t, int pos) {
  return (is_lead(t[size_t(pos)]) && pos + 1 < int(t.size())) ? 2 : 1;
}

// The start of the character holding byte `pos` (the text's end stays).
int char_start(const std::string& t, int pos) {
  // The scan walks forward from 0 because a GBK trail byte can have a lead byte's value, so
  // boundaries cannot be found by looking backward. With 'a', then a two-byte character, then 'b':
  // pos 2 gives 1 and pos 3 gives 3. The cost is linear in pos.
  pos = std::clamp(pos, 0, int(t.size()));
  int i = 0;
  while (i < pos) {
    int next = i + char_length(t, i);
    if (next > pos) return i;
    i = next;
  }
  return pos;
}

// Stops at the end of the text, so callers may step past the last character without checking.
int next_char(const std::string& t, int pos) {
  return pos >= int(t.size()) ? int(t.size()) : pos + char_length(t, pos);
}

// Uses char_start on the byte before pos, so it lands on the lead byte of a double-byte character,
// not its trail byte.
int prev_char(const std::string& t, int pos) { return pos <= 0 ? 0 : char_start(t, pos - 1); }

// The longest prefix of `t` of at most `bytes` bytes that ends on a character.
size_t whole_chars(const std::string& t, size_t bytes) {
  // A budget that cuts a double-byte character backs up to that character's lead byte. With 'a'
  // followed by two double-byte characters, a budget of 2 gives 1 and a budget of 3 gives 3.
  if (bytes >= t.size()) return t.size();
  return size_t(char_start(t, int(bytes)));
}

// Words for double clicks and Ctrl+arrows: letters, digits, '_' and Chinese
// characters form words; blanks and punctuation are runs of their own.
enum class CharClass { kWord, kBlank, kOther };
// Every lead byte counts as a word character, so Chinese characters join letters and digits in one
// word. The byte at pos must exist.
CharClass class_at(const std::string& t, int pos) {
  unsigned char c = static_cast<unsigned char>(t[size_t(pos)]);
  if (is_lead(char(c)) || std::isalnum(c) || c == '_') return CharClass::kWord;
  if (c == ' ' || c == '\t') return CharClass::kBlank;
  return CharClass::kOther;
}

// Skips the run of pos's class, then any blanks after it. In 'ab, cd', starting at 0 gives 2,
// because ',' is not a blank. Starting at 2 passes ',' and the blank and gives 4.
int word_end(const std::string& t, int pos) {
  int n = int(t.size());
  if (pos >= n) return n;
  CharClass k = class_at(t, pos);
  while (pos < n && class_at(t, pos) == k) pos = next_char(t, pos);
  while (pos < n && class_at(t, pos) == CharClass::kBlank) pos = next_char(t, pos);
  return pos;
}

// Mirrors word_end: it first backs over blanks, then over the run of the class just before pos. In
// 'ab cd', starting at 5 gives 3, and starting at 3 skips the blank and then 'ab' to give 0.
int word_start(const std::string& t, int pos) {
  while (pos > 0 && class_at(t, prev_char(t, pos)) == CharClass::kBlank) pos = prev_char(t, pos);
  if (pos == 0) return 0;
  CharClass k = class_at(t, prev_char(t, pos));
  while (pos > 0 && class_at(t, prev_char(t, pos)) == k) pos = prev_char(t, pos);
  return pos;
}

// Counts characters, not bytes. from must be a character start.
int character_count(const std::string& t, int from, int to) {
  int n = 0;
  for (int i = from; i < to; i = next_char(t, i)) ++n;
  return n;
}

// What shows for the bytes [from, to): the text, or one mask character per
// character of a password.
std::string shown_text(const EditState& s, int from, int to) {
  // A double-byte character shows as one mask character. measure therefore uses the mask's width
  // for it.
  if (!s.mask) return s.text.substr(size_t(from), size_t(to - from));
  return std::string(size_t(character_count(s.text, from, to)), s.mask);
}

// ---- Geometry ----------------------------------------------------------------------------

RECT client_of(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

// The caller must select the returned font back into the DC before releasing it.
HFONT select_font(HDC hdc, const EditState& s) {
  return static_cast<HFONT>(SelectObject(hdc, control_font(s.font)));
}

// Measures character by character as the text is shown, masked or not, to build the cumulative x
// of each character. It takes the line height from the font and falls back to 13 when the metrics
// give none. WM_CREATE and WM_SETFONT call it directly; elsewhere xs_of calls it lazily.
void measure(HWND hwnd, EditState& s) {
  HDC hdc = GetDC(hwnd);
  HFONT old = select_font(hdc, s);
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  s.text_height = tm.tmHeight > 0 ? int(tm.tmHeight) : 13;
  s.xs.assign(s.text.size() + 1, 0);
  int x = 0;
  for (int i = 0; i < int(s.text.size());) {
    int len = char_length(s.text, i);
    std::string piece = shown_text(s, i, i + len);
    SIZE sz{};
    GetTextExtentPoint32A(hdc, piece.data(), int(piece.size()), &sz);
    for (int k = 0; k < len; ++k) s.xs[size_t(i + k)] = x;
    x += sz.cx;
    i += len;
  }
  s.xs.back() = x;
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
}

// Remeasures only on a length mismatch. An edit that keeps the length must clear xs itself, as
// text_changed does.
const std::vector<int>& xs_of(HWND hwnd, EditState& s) {
  if (s.xs.size() != s.text.size() + 1) measure(hwnd, s);
  return s.xs;
}

int text_width(HWND hwnd, EditState& s) { return xs_of(hwnd, s).back(); }

int view_left(HWND hwnd, const EditState& s) { return int(client_of(hwnd).left) + s.left_margin; }
// The width is never below 1, so the scroll arithmetic keeps a positive view even in a tiny
// window.
int view_width(HWND hwnd, const EditState& s) {
  RECT rc = client_of(hwnd);
  return std::max(1, int(rc.right - rc.left) - s.left_margin - s.right_margin);
}
// Centres the line vertically. A window shorter than one line puts the text at the top.
int text_top(HWND hwnd, const EditState& s) {
  RECT rc = client_of(hwnd);
  return std::max(0, (int(rc.bottom - rc.top) - s.text_height) / 2);
}

// Where the text starts: scrolled, or aligned when it fits.
int origin_x(HWND hwnd, EditState& s) {
  int vw = view_width(hwnd, s), tw = text_width(hwnd, s);
  int left = view_left(hwnd, s);
  if (tw < vw) {
    DWORD align = style_of(hwnd) & (ES_CENTER | ES_RIGHT);
    if (align == ES_RIGHT) return left + vw - tw - 1;
    if (align == ES_CENTER) return left + (vw - tw) / 2;
    return left;
  }
  return left - s.scroll;
}

// pos must lie within 0..text.size() and on a character start.
int x_of(HWND hwnd, EditState& s, int pos) { return origin_x(hwnd, s) + xs_of(hwnd, s)[size_t(pos)]; }

// The character boundary nearest to a client x.
int pos_from_x(HWND hwnd, EditState& s, int x) {
  const std::vector<int>& xs = xs_of(hwnd, s);
  int o = origin_x(hwnd, s);
  for (int i = 0; i < int(s.text.size());) {
    int next = next_char(s.text, i);
    if (x < o + (xs[size_t(i)] + xs[size_t(next)]) / 2) return i;
    i = next;
  }
  return int(s.text.size());
}

// ---- Repainting and the caret ----------------------------------------------------------------

void invalidate_all(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// The +1 includes the column at the later position, because a RECT's right edge is exclusive. An
// empty span repaints nothing.
void invalidate_span(HWND hwnd, EditState& s, int from, int to) {
  if (from == to) return;
  RECT rc = client_of(hwnd);
  RECT r{x_of(hwnd, s, std::min(from, to)), rc.top, x_of(hwnd, s, std::max(from, to)) + 1, rc.bottom};
  InvalidateRect(hwnd, &r, FALSE);
}

bool selection_shown(HWND hwnd, const EditState& s) {
  return s.focused || (style_of(hwnd) & ES_NOHIDESEL);
}

// The caret exists only while the control has focus, so it is moved only then.
void place_caret(HWND hwnd, EditState& s) {
  if (s.focused) SetCaretPos(x_of(hwnd, s, s.caret), text_top(hwnd, s));
}

// Scrolls so that the caret is in view and no more than needed lies past
// the text's end. True when the scroll changed (all was repainted).
bool scroll_to_caret(HWND hwnd, EditState& s) {
  int vw = view_width(hwnd, s), tw = text_width(hwnd, s);
  int cx = xs_of(hwnd, s)[size_t(s.caret)];
  int scroll = s.scroll;
  if (cx < scroll) scroll = std::max(0, cx - vw / 4);
  if (cx > scroll + vw - 1) scroll = cx - vw + 1;
  // Never scrolls further than the text's width minus the view, plus one.
  scroll = std::clamp(scroll, 0, std::max(0, tw - vw + 1));
  if (scroll == s.scroll) return false;
  s.scroll = scroll;
  invalidate_all(hwnd);
  send_command_notify(hwnd, EN_HSCROLL);
  return true;
}

// Repaints the old span before the move and the new span after it, unless scrolling has already
// repainted everything. Both ends must be character starts.
void set_selection(HWND hwnd, EditState& s, int anchor, int caret) {
  bool shown = selection_shown(hwnd, s);
  if (shown) invalidate_span(hwnd, s, s.anchor, s.caret);
  s.anchor = anchor;
  s.caret = caret;
  if (!scroll_to_caret(hwnd, s) && shown) invalidate_span(hwnd, s, s.anchor, s.caret);
  place_caret(hwnd, s);
}

int sel_min(const EditState& s) { return std::min(s.anchor, s.caret); }
int sel_max(const EditState& s) { return std::max(s.anchor, s.caret); }

// ---- Changing the text ---------------------------------------------------------------------------

// After every change: the parent hears EN_UPDATE before the new text shows
// and EN_CHANGE after. It may destroy the control meanwhile.
void text_changed(HWND hwnd, EditState& s, int first_changed) {
  // Every caller has changed the text, so the width cache is cleared first.
  int old_scroll = s.scroll;
  s.xs.clear();
  send_command_notify(hwnd, EN_UPDATE);
  // The EN_UPDATE handler may have destroyed the window. If so, nothing more is done to it.
  if (!IsWindow(hwnd)) return;
  if (!scroll_to_caret(hwnd, s) && old_scroll == s.scroll) {
    RECT rc = client_of(hwnd);
    // When the scroll stays, text before the first changed byte does not move, so only the part
    // from its x to the right edge is repainted. x_of needs a position within the text, hence the
    // clamp.
    RECT r{std::min(x_of(hwnd, s, std::min(first_changed, int(s.text.size()))), int(rc.right)), rc.top, rc.right,
           rc.bottom};
    // Aligned text moves as a whole.
    if (style_of(hwnd) & (ES_CENTER | ES_RIGHT)) r.left = rc.left;
    InvalidateRect(hwnd, &r, FALSE);
  }
  place_caret(hwnd, s);
  send_command_notify(hwnd, EN_CHANGE);
}

// Each undoable change overwrites the single snapshot.
void remember_for_undo(EditState& s) {
  s.undo = Snapshot{s.text, s.anchor, s.caret};
  s.can_undo = true;
}

// What may go into a single line: the text up to its first line break,
// with the case style applied.
std::string acceptable(HWND hwnd, std::string in) {
  size_t end = in.find_first_of("\r\n");
  if (end != std::string::npos) in.resize(end);
  DWORD style = style_of(hwnd);
  for (size_t i = 0; i < in.size(); ++i) {
    if (is_lead(in[i])) {
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (style & ES_UPPERCASE) in[i] = char(std::toupper(c));
    else if (style & ES_LOWERCASE) in[i] = char(std::tolower(c));
  }
  return in;
}

// Returns true for an empty string.
bool all_digits(const std::string& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Replaces the selection by `in`, cut at a character boundary where the
// limit leaves less room. False when nothing changed.
bool replace_selection(HWND hwnd, EditState& s, std::string in, bool undoable) {
  in = acceptable(hwnd, std::move(in));
  int a = sel_min(s), b = sel_max(s);
  // room is the limit minus the bytes that stay outside the selection. With a limit of 10, 8 bytes
  // of text and 2 of them selected, room is 4.
  size_t room = size_t(std::max(0, s.limit - (int(s.text.size()) - (b - a))));
  if (in.size() > room) {
    in.resize(whole_chars(in, room));
    send_command_notify(hwnd, EN_MAXTEXT);
    // The parent may destroy the control while handling EN_MAXTEXT.
    if (!IsWindow(hwnd)) return false;
    // When nothing fits, the text stays as it is, but the parent has still been told.
    if (in.empty()) return false;
  }
  // Inserting nothing into an empty selection is not a change.
  if (in.empty() && a == b) return false;
  if (undoable) remember_for_undo(s);
  // Repaints the old highlight; text_changed repaints the new text.
  if (selection_shown(hwnd, s)) invalidate_span(hwnd, s, a, b);
  s.text.replace(size_t(a), size_t(b - a), in);
  // The new text leaves no selection, and the caret goes after the inserted bytes.
  s.anchor = s.caret = a + int(in.size());
  s.modified = true;
  text_changed(hwnd, s, a);
  return true;
}

// Used for WM_SETTEXT. Unlike an edit, it resets the selection, scroll, undo and modified flag. A
// null text empties the control.
void set_text(HWND hwnd, EditState& s, const char* text) {
  s.text = text ? text : "";
  s.anchor = s.caret = 0;
  s.scroll = 0;
  s.can_undo = false;
  s.modified = false;
  // Stops a lead byte typed earlier from pairing with the next key.
  s.pending_lead = 0;
  invalidate_all(hwnd);
  text_changed(hwnd, s, 0);
}

// ---- Clipboard and undo --------------------------------------------------------------------------

bool copy(const EditState& s) {
  // A password never leaves its control.
  if (s.mask || s.anchor == s.caret) return false;
  // A masked control or an empty selection copies nothing and returns false, and cut then does
  // nothing as well.
  platform::set_clipboard_text(s.text.substr(size_t(sel_min(s)), size_t(sel_max(s) - sel_min(s))));
  return true;
}

void clear(HWND hwnd, EditState& s) {
  if (read_only(hwnd) || s.anchor == s.caret) return;
  replace_selection(hwnd, s, std::string(), true);
}

void cut(HWND hwnd, EditState& s) {
  if (read_only(hwnd) || !copy(s)) return;
  replace_selection(hwnd, s, std::string(), true);
}

// Does nothing when the clipboard holds no text. Under ES_NUMBER, a first line with any byte that
// is not an ASCII digit is refused whole, with a beep.
void paste(HWND hwnd, EditState& s) {
  if (read_only(hwnd)) return;
  std::optional<std::string> text = platform::clipboard_text();
  if (!text) return;
  std::string line = acceptable(hwnd, *text);
  if ((style_of(hwnd) & ES_NUMBER) && !all_digits(line)) {
    MessageBeep(0);
    return;
  }
  replace_selection(hwnd, s, line, true);
}

// The current state and the snapshot trade places, so repeated undos alternate between them. The
// whole window is repainted because the two texts may differ anywhere. modified is set even when
// the undo returns to the original text.
bool undo(HWND hwnd, EditState& s) {
  if (!s.can_undo || read_only(hwnd)) return false;
  Snapshot now{s.text, s.anchor, s.caret};
  s.text = s.undo.text;
  s.anchor = s.undo.anchor;
  s.caret = s.undo.caret;
  s.undo = now;  // undoing again redoes
  s.modified = true;
  invalidate_all(hwnd);
  text_changed(hwnd, s, 0);
  return true;
}

// ---- Painting -----------------------------------------------------------------------------------------

void paint(HWND hwnd, HDC hdc, EditState& s) {
  RECT rc = client_of(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  // Disabled or read-only controls ask the parent for colours with WM_CTLCOLORSTATIC. The parent's
  // handler may also set the DC's text colour, which is read back on the next line.
  UINT color_message = (!enabled || read_only(hwnd)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HFONT old_font = select_font(hdc, s);
  HBRUSH background = parent_control_brush(hwnd, color_message, hdc);
  COLORREF fg = GetTextColor(hdc);
  // Disabled text is grey unless the parent chose a colour of its own.
  if (!enabled && fg == GetSysColor(COLOR_WINDOWTEXT)) fg = GetSysColor(COLOR_GRAYTEXT);
  FillRect(hdc, &rc, background);
  int left = view_left(hwnd, s);
  // Clips to the area between the margins, so scrolled text does not draw over them.
  IntersectClipRect(hdc, left, rc.top, left + view_width(hwnd, s), rc.bottom);
  SetBkMode(hdc, TRANSPARENT);
  int top = text_top(hwnd, s);
  if (s.text.empty()) {
    // The cue shows only while the text is empty. With focus it shows only when EM_SETCUEBANNER
    // asked for that. It is drawn at the left margin whatever the alignment.
    if (!s.cue.empty() && (!s.focused || s.cue_when_focused)) {
      SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
      TextOutA(hdc, left, top, s.cue.data(), int(s.cue.size()));
    }
  } else {
    // The whole line is drawn first. The selection is then filled and its text drawn again over
    // the fill in highlight colours.
    std::string all = shown_text(s, 0, int(s.text.size()));
    SetTextColor(hdc, fg);
    TextOutA(hdc, origin_x(hwnd, s), top, all.data(), int(all.size()));
    int a = sel_min(s), b = sel_max(s);
    if (a != b && selection_shown(hwnd, s)) {
      RECT sel{x_of(hwnd, s, a), top, x_of(hwnd, s, b), top + s.text_height};
      FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      std::string part = shown_text(s, a, b);
      SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(hdc, sel.left, top, part.data(), int(part.size()));
    }
  }
  SelectObject(hdc, old_font);
}

// ---- Input -------------------------------------------------------------------------------------------------

bool key_down(UINT vk) { return GetKeyState(int(vk)) < 0; }

// With extend the anchor stays put. Without it both ends move to the new position, leaving no
// selection.
void move_caret(HWND hwnd, EditState& s, int to, bool extend) {
  set_selection(hwnd, s, extend ? s.anchor : to, to);
}

// With no selection, first selects the character or word beside the caret, so the deletion goes
// through replace_selection and can be undone. At either end of the text nothing is selected and
// nothing happens.
void delete_at_caret(HWND hwnd, EditState& s, bool forward, bool whole_word) {
  if (read_only(hwnd)) {
    MessageBeep(0);
    return;
  }
  if (s.anchor == s.caret) {
    const std::string& t = s.text;
    int to = forward ? (whole_word ? word_end(t, s.caret) : next_char(t, s.caret))
                     : (whole_word ? word_start(t, s.caret) : prev_char(t, s.caret));
    if (to == s.caret) return;
    s.anchor = to;
  }
  replace_selection(hwnd, s, std::string(), true);
}

// Returns false for keys it does not handle, so WM_KEYDOWN falls through to DefWindowProcA.
bool on_key(HWND hwnd, EditState& s, UINT vk) {
  bool shift = key_down(VK_SHIFT), ctrl = key_down(VK_CONTROL);
  const std::string& t = s.text;
  switch (vk) {
    case VK_LEFT:
      // Left or Right without Shift or Ctrl collapses a selection to its near edge instead of
      // moving the caret.
      if (!shift && s.anchor != s.caret && !ctrl) move_caret(hwnd, s, sel_min(s), false);
      else move_caret(hwnd, s, ctrl ? word_start(t, s.caret) : prev_char(t, s.caret), shift);
      return true;
    case VK_RIGHT:
      if (!shift && s.anchor != s.caret && !ctrl) move_caret(hwnd, s, sel_max(s), false);
      else move_caret(hwnd, s, ctrl ? word_end(t, s.caret) : next_char(t, s.caret), shift);
      return true;
    case VK_HOME: move_caret(hwnd, s, 0, shift); return true;
    case VK_END: move_caret(hwnd, s, int(t.size()), shift); return true;
    case VK_DELETE:
      // Shift+Delete cuts. Ctrl+Delete deletes to word_end, which includes the blanks that follow
      // the word.
      if (shift) cut(hwnd, s);
      else delete_at_caret(hwnd, s, true, ctrl);
      return true;
    // Ctrl+Insert copies and Shift+Insert pastes.
    case VK_INSERT:
      if (ctrl) copy(s);
      else if (shift) paste(hwnd, s);
      return true;
    default: return false;
  }
}

// Unlike replace_selection, input that does not fit whole is refused with EN_MAXTEXT and a beep,
// not cut. For a limit of 5 with 4 bytes and no selection, room is 1, so a two-byte character is
// refused.
void type_text(HWND hwnd, EditState& s, const std::string& chars) {
  if (read_only(hwnd)) {
    MessageBeep(0);
    return;
  }
  if ((style_of(hwnd) & ES_NUMBER) && !all_digits(chars)) {
    MessageBeep(0);
    return;
  }
  int room = s.limit - (int(s.text.size()) - (sel_max(s) - sel_min(s)));
  if (int(chars.size()) > room) {
    send_command_notify(hwnd, EN_MAXTEXT);
    MessageBeep(0);
    return;
  }
  replace_selection(hwnd, s, chars, true);
}

void on_char(HWND hwnd, EditState& s, WPARAM wp) {
  auto c = static_cast<unsigned char>(wp & 0xFF);
  // A lead byte waits here for the next WM_CHAR. If that byte can be a trail byte, the two are
  // inserted together. Otherwise the lead byte is dropped and the new byte is handled on its own.
  if (s.pending_lead) {
    unsigned char lead = s.pending_lead;
    s.pending_lead = 0;
    if (c >= 0x40 && c != 0x7F && c != 0xFF) {
      type_text(hwnd, s, std::string{char(lead), char(c)});
      return;
    }
  }
  switch (c) {
    // These control codes are what the keyboard sends for the Ctrl combinations noted on each
    // line.
    case 0x01: set_selection(hwnd, s, 0, int(s.text.size())); return;  // Ctrl+A
    case 0x03: copy(s); return;                                         // Ctrl+C
    case 0x08: delete_at_caret(hwnd, s, false, false); return;          // Backspace
    case 0x16: paste(hwnd, s); return;                                  // Ctrl+V
    case 0x18: cut(hwnd, s); return;                                    // Ctrl+X
    case 0x1A: undo(hwnd, s); return;                                   // Ctrl+Z
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;  // Tab, Enter, Esc: for the dialog
  if (is_lead(char(c))) {
    s.pending_lead = c;
    return;
  }
  type_text(hwnd, s, std::string(1, char(c)));
}

// Focus handlers run during SetFocus and may destroy the control. IsWindow stops the click in that
// case.
void on_button_down(HWND hwnd, EditState& s, LPARAM lp, bool double_click) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd)) return;
  int pos = pos_from_x(hwnd, s, GET_X_LPARAM(lp));
  // If pos is inside a run (same class on both sides) or at the end of the text, the selection
  // starts at the word's start. At a run's edge it starts at pos. The selection then runs to
  // word_end, including any blanks after the word.
  if (double_click) {
    int start = pos;
    if (pos < int(s.text.size()) && pos > 0 && class_at(s.text, prev_char(s.text, pos)) == class_at(s.text, pos))
      start = word_start(s.text, pos);
    else if (pos >= int(s.text.size()) && pos > 0)
      start = word_start(s.text, pos);
    set_selection(hwnd, s, start, word_end(s.text, start));
    return;
  }
  // Capturing the mouse lets WM_MOUSEMOVE extend the selection while the button stays down.
  move_caret(hwnd, s, pos, key_down(VK_SHIFT));
  s.mouse_down = true;
  SetCapture(hwnd);
}

// ---- Messages -----------------------------------------------------------------------------------------

void set_sel_message(HWND hwnd, EditState& s, WPARAM start, LPARAM end) {
  // Any other negative or too-large value means the text's end. A start greater than the end keeps
  // the direction, so the caret goes to end.
  int a = int(start), b = int(end);
  if (a == -1) {  // -1: no selection, the caret stays
    set_selection(hwnd, s, s.caret, s.caret);
    return;
  }
  int n = int(s.text.size());
  a = (a < 0 || a > n) ? n : a;
  b = (b < 0 || b > n) ? n : b;
  // Inside a double-byte character: the selection grows to hold it whole;
  // an empty one moves to its start.
  const std::string& t = s.text;
  // Rounds a position inside a character up to the end of that character.
  auto up = [&](int p) { return char_start(t, p) == p ? p : next_char(t, char_start(t, p)); };
  // Each end is rounded away from the other, so a character cut by the range is held whole. An
  // empty range is rounded down. With a two-byte character at 1..3, (2,2) gives 1..1, (0,2) gives
  // 0..3, and (2,0) gives anchor 3 and caret 0.
  int sa = a < b ? char_start(t, a) : a > b ? up(a) : char_start(t, a);
  int sb = a < b ? up(b) : char_start(t, b);
  set_selection(hwnd, s, sa, sb);
}

// Encodes each wchar_t as UTF-8 on its own, then converts the result to GBK. U+4E2D gives E4 B8 AD
// before the conversion. A null pointer gives an empty string.
std::string gbk_from_wide(const wchar_t* w) {
  std::string utf8;
  for (; w && *w; ++w) {
    auto c = char32_t(*w);
    if (c < 0x80) {
      utf8 += char(c);
    } else if (c < 0x800) {
      utf8 += char(0xC0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += char(0xE0 | (c >> 12));
      utf8 += char(0x80 | ((c >> 6) & 0x3F));
      utf8 += char(0x80 | (c & 0x3F));
    } else {
      utf8 += char(0xF0 | (c >> 18));
      utf8 += char(0x80 | ((c >> 12) & 0x3F));
      utf8 += char(0x80 | ((c >> 6) & 0x3F));
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  return platform::utf8_to_gbk(utf8);
}

// Handles the EM_ messages and the clipboard messages. Anything else goes to DefWindowProcA.
LRESULT edit_message_ex(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, EditState& s) {
  switch (msg) {
    case EM_GETSEL: {
      if (auto* out = reinterpret_cast<DWORD*>(wp)) *out = DWORD(sel_min(s));
      if (auto* out = reinterpret_cast<DWORD*>(lp)) *out = DWORD(sel_max(s));
      // The packed result holds 16 bits per end. When either end is larger than 0xFFFF it is -1,
      // while the out-parameters still receive the full values.
      return (sel_min(s) > 0xFFFF || sel_max(s) > 0xFFFF) ? -1 : LRESULT(MAKELONG(sel_min(s), sel_max(s)));
    }
    case EM_SETSEL: set_sel_message(hwnd, s, wp, lp); return 0;
    case EM_SCROLLCARET: scroll_to_caret(hwnd, s); place_caret(hwnd, s); return TRUE;
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lp);
      // wParam decides whether the change can be undone. The input is still cut at the limit.
      replace_selection(hwnd, s, text ? text : "", wp != 0);
      return 0;
    }
    case EM_GETMODIFY: return s.modified;
    case EM_SETMODIFY: s.modified = wp != 0; return 0;
    // There is one line, so the line messages answer for it.
    case EM_GETLINECOUNT: return 1;
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_LINELENGTH: return LRESULT(s.text.size());
    case EM_GETLINE: {
      auto* out = reinterpret_cast<char*>(lp);
      if (!out || wp != 0) return 0;
      // The buffer's first word holds its size; the line is not terminated.
      size_t size = *reinterpret_cast<const WORD*>(out);
      // Copies at most the buffer's stated size and returns the number of bytes copied.
      size_t n = std::min(size, s.text.size());
      std::copy_n(s.text.data(), n, out);
      return LRESULT(n);
    }
    // Lowering the limit does not shorten text that is already there.
    case EM_LIMITTEXT: s.limit = wp ? int(std::min<WPARAM>(wp, kNoLimit)) : kNoLimit; return 0;
    case EM_GETLIMITTEXT: return s.limit;
    case EM_CANUNDO: return s.can_undo;
    case EM_UNDO:
    case WM_UNDO: return undo(hwnd, s);
    case EM_EMPTYUNDOBUFFER: s.can_undo = false; return 0;
    case EM_SETREADONLY: {
      DWORD style = style_of(hwnd);
      // Read-only lives only in the style bit, which each edit checks. The repaint is needed
      // because paint picks its colour message by this bit.
      SetWindowLongA(hwnd, GWL_STYLE, LONG(wp ? (style | ES_READONLY) : (style & ~DWORD(ES_READONLY))));
      invalidate_all(hwnd);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      // Only the low byte is used, and zero shows the text. Widths are remeasured because masked
      // text has different widths.
      s.mask = char(wp & 0xFF);
      DWORD style = style_of(hwnd);
      SetWindowLongA(hwnd, GWL_STYLE, LONG(s.mask ? (style | ES_PASSWORD) : (style & ~DWORD(ES_PASSWORD))));
      s.xs.clear();
      scroll_to_caret(hwnd, s);
      invalidate_all(hwnd);
      place_caret(hwnd, s);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s.mask);
    case EM_SETMARGINS: {
      // The low word of lParam is the left margin and the high word is the right margin.
      if (wp & EC_LEFTMARGIN) s.left_margin = LOWORD(DWORD(lp)) == EC_USEFONTINFO ? kMargin : int(LOWORD(DWORD(lp)));
      if (wp & EC_RIGHTMARGIN) s.right_margin = HIWORD(DWORD(lp)) == EC_USEFONTINFO ? kMargin : int(HIWORD(DWORD(lp)));
      scroll_to_caret(hwnd, s);
      invalidate_all(hwnd);
      place_caret(hwnd, s);
      return 0;
    }
    case EM_GETMARGINS: return MAKELONG(s.left_margin, s.right_margin);
    case EM_POSFROMCHAR: {
      int pos = int(wp);
      if (pos < 0 || pos > int(s.text.size())) return -1;
      // A position inside a double-byte character reports the character's start. x is packed as a
      // signed 16-bit value, so text scrolled off the left edge gives a negative x.
      pos = char_start(s.text, pos);
      return MAKELONG(WORD(SHORT(x_of(hwnd, s, pos))), WORD(SHORT(text_top(hwnd, s))));
    }
    // Only the position is returned, in the low word; the line is always 0.
    case EM_CHARFROMPOS: return MAKELONG(pos_from_x(hwnd, s, GET_X_LPARAM(lp)), 0);
    case EM_SETCUEBANNER:
      // The text is wide, as for every caller of this message.
      s.cue = gbk_from_wide(reinterpret_cast<const wchar_t*>(lp));
      s.cue_when_focused = wp != 0;
      if (s.text.empty()) invalidate_all(hwnd);
      return TRUE;
    case EM_GETCUEBANNER: {
      auto* out = reinterpret_cast<wchar_t*>(wp);
      int size = int(lp);
      if (!out || size <= 0) return FALSE;
      // The GBK cue is decoded to code points, and each is written as one wchar_t. The output is
      // cut to size minus one and always terminated.
      std::u32string cue = platform::gdi::decode_ansi(s.cue);
      int n = std::min(int(cue.size()), size - 1);
      for (int i = 0; i < n; ++i) out[i] = wchar_t(cue[size_t(i)]);
      out[n] = 0;
      return TRUE;
    }
    case WM_CUT: cut(hwnd, s); return 0;
    case WM_COPY: copy(s); return 0;
    case WM_PASTE: paste(hwnd, s); return 0;
    case WM_CLEAR: clear(hwnd, s); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT edit_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<EditState>& sp) {
  EditState& s = *sp;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // Window text from creation becomes the initial text. An integer resource id in lpszName is
      // ignored.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s.text = cs->lpszName;
      // ES_PASSWORD masks with '*' until EM_SETPASSWORDCHAR changes it.
      if (style_of(hwnd) & ES_PASSWORD) s.mask = '*';
      measure(hwnd, s);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Returns nonzero without erasing, because paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
    case WM_GETFONT: {
      LRESULT r = font_message(s.font, hwnd, msg, wp, lp);
      if (msg == WM_SETFONT) {
        // A new font changes the widths and the line height, so a focused control gets a caret of
        // the new height.
        measure(hwnd, s);
        if (s.focused) {
          CreateCaret(hwnd, nullptr, 1, s.text_height);
          ShowCaret(hwnd);
        }
        scroll_to_caret(hwnd, s);
        place_caret(hwnd, s);
      }
      return r;
    }
    case WM_SETTEXT: set_text(hwnd, s, reinterpret_cast<const char*>(lp)); return TRUE;
    case WM_GETTEXT: return copy_text_out(s.text, reinterpret_cast<char*>(lp), int(wp));
    case WM_GETTEXTLENGTH: return LRESULT(s.text.size());
    case WM_SIZE:
      // A new width can require a different scroll.
      scroll_to_caret(hwnd, s);
      invalidate_all(hwnd);
      place_caret(hwnd, s);
      return 0;
    case WM_ENABLE:
    case WM_STYLECHANGED:
      // The state shown may have changed, so widths are remeasured on next use and the frame is
      // redrawn.
      s.xs.clear();
      invalidate_all(hwnd);
      redraw_field_frame(hwnd);
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      // The caret is one pixel wide and one line high.
      CreateCaret(hwnd, nullptr, 1, s.text_height);
      place_caret(hwnd, s);
      ShowCaret(hwnd);
      // Focus decides whether the cue shows and, without ES_NOHIDESEL, whether the selection
      // shows, so both are repainted.
      if (s.text.empty() && !s.cue.empty()) invalidate_all(hwnd);
      if (!(style_of(hwnd) & ES_NOHIDESEL)) invalidate_span(hwnd, s, s.anchor, s.caret);
      redraw_field_frame(hwnd);
      send_command_notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      // A lead byte still waiting for its trail byte is dropped.
      s.pending_lead = 0;
      DestroyCaret();
      if (s.text.empty() && !s.cue.empty()) invalidate_all(hwnd);
      if (!(style_of(hwnd) & ES_NOHIDESEL)) invalidate_span(hwnd, s, s.anchor, s.caret);
      redraw_field_frame(hwnd);
      send_command_notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(DWORD(lp)) == HTCLIENT) {
        SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
        return TRUE;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_LBUTTONDOWN: on_button_down(hwnd, s, lp, false); return 0;
    case WM_LBUTTONDBLCLK: on_button_down(hwnd, s, lp, true); return 0;
    case WM_MOUSEMOVE:
      // The drag extends only while this control still holds the capture taken on the button
      // press.
      if (s.mouse_down && GetCapture() == hwnd) move_caret(hwnd, s, pos_from_x(hwnd, s, GET_X_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP: end_mouse_drag(hwnd, s.mouse_down); return 0;
    case WM_CAPTURECHANGED: s.mouse_down = false; return 0;
    case WM_KEYDOWN:
      if (on_key(hwnd, s, UINT(wp))) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CHAR: on_char(hwnd, s, wp); return 0;
    case WM_IME_CHAR:
      // A double-byte character whole: lead byte high, trail byte low.
      if (wp > 0xFF) {
        // A whole character from the IME cancels any half-typed lead byte, then passes the same
        // checks as typed text.
        s.pending_lead = 0;
        type_text(hwnd, s, std::string{char((wp >> 8) & 0xFF), char(wp & 0xFF)});
      } else {
        // A single byte goes through the WM_CHAR path, including lead-byte pairing.
        on_char(hwnd, s, wp);
      }
      return 0;
    default: return edit_message_ex(hwnd, msg, wp, lp, s);
  }
}

// Gives the state registry one callback for painting and one for all other messages, each working
// on this window's state.
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<EditState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<EditState>& state) { return edit_message(hwnd, msg, wp, lp, state); });
}

// Registered during static initialisation, with CS_DBLCLKS so that double clicks reach the control
// as WM_LBUTTONDBLCLK.
const bool g_registered = register_control_class(WC_EDITA, edit_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui

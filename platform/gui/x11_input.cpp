/*
 * Turns X key and wheel events into the layer's input. virtual_key_of maps the key's unshifted
 * keysym to a virtual key. deliver_key first lets go of modifiers the server no longer reports,
 * then injects the press or release. On a press it injects only the printable text that the
 * layer's TranslateMessage would not make itself. inject_wheel posts WM_MOUSEWHEEL to the
 * foreground window's focus, else to the window under the point, with buttons and modifiers read
 * from the layer's key state.
 */
#include "platform/gui/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

#include "platform/base/text_codec.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

struct KeyName {
  KeySym sym;
  UINT vk;
};

// Keys whose virtual key is not simply their letter or digit. The OEM
// punctuation codes are those of a US keyboard, like the layer's key
// translation.
constexpr KeyName kKeys[] = {
    {XK_BackSpace, VK_BACK},   {XK_Tab, VK_TAB},         {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},    {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},      {XK_Shift_L, VK_SHIFT},   {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},       {XK_Meta_L, VK_MENU},     {XK_Meta_R, VK_MENU},
    {XK_Caps_Lock, VK_CAPITAL}, {XK_Pause, VK_PAUSE},     {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},        {XK_End, VK_END},         {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},        {XK_Up, VK_UP},           {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},        {XK_Insert, VK_INSERT},   {XK_Delete, VK_DELETE},
    {XK_Menu, VK_APPS},        {XK_semicolon, 0xBA},     {XK_equal, 0xBB},
    {XK_comma, 0xBC},          {XK_minus, 0xBD},         {XK_period, 0xBE},
    {XK_slash, 0xBF},          {XK_grave, 0xC0},         {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},      {XK_bracketright, 0xDD},  {XK_apostrophe, 0xDE},
};

// The keys the layer's TranslateMessage turns into characters itself;
// their text must not arrive a second time.
bool translated_by_layer(UINT vk) {
  // The range 0xBA to 0xBF covers the codes from semicolon to slash in kKeys; grave and the
  // bracket keys lie outside it, so their text comes through typed_text.
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN ||
         vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB || (vk >= 0xBA && vk <= 0xBF);
}

std::string typed_text(XKeyEvent* key, XIC ic) {
  char buf[64];
  KeySym sym;
  int n;
  if (ic) {
    Status status;
    // One byte of buf stays unused. Only XLookupChars or XLookupBoth put text in buf; any other
    // status (a keysym alone, a buffer too small) yields no text.
    n = Xutf8LookupString(ic, key, buf, sizeof buf - 1, &sym, &status);
    if (status != XLookupChars && status != XLookupBoth) n = 0;
    if (n > 0) return platform::typed_utf8_to_gbk(std::string_view(buf, size_t(n)));
    return std::string();
  }
  // Without an input context the bytes are Latin-1, and each byte from 0x80 up becomes two UTF-8
  // bytes: 0xE9 gives 0xC3 then 0xA9. A negative count is taken as none.
  n = XLookupString(key, buf, sizeof buf - 1, &sym, nullptr);
  std::string latin1(buf, size_t(std::max(0, n))), utf8;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      utf8 += char(c);
    } else {
      utf8 += char(0xC0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  return platform::typed_utf8_to_gbk(utf8);
}

}  // namespace

UINT virtual_key_of(XKeyEvent* key) {
  // Index 0 is the unshifted keysym, so a and Shift+a both give 'A', and keypad digits give 0x60
  // up (KP_5 is 0x65).
  KeySym sym = XLookupKeysym(key, 0);
  if (sym >= XK_a && sym <= XK_z) return UINT('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return UINT('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return UINT('0' + (sym - XK_0));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return UINT(0x60 + (sym - XK_KP_0));
  if (sym >= XK_F1 && sym <= XK_F12) return UINT(VK_F1 + (sym - XK_F1));
  for (const KeyName& k : kKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

void forget_released_modifiers(unsigned state) {
  struct Modifier {
    unsigned mask;
    UINT vk;
  };
  constexpr Modifier kModifiers[] = {{ShiftMask, VK_SHIFT}, {ControlMask, VK_CONTROL}, {Mod1Mask, VK_MENU}};
  // A negative GetAsyncKeyState means the layer still holds the key down; the server's state says
  // it is up, so a release is injected.
  for (const Modifier& m : kModifiers)
    if (!(state & m.mask) && GetAsyncKeyState(int(m.vk)) < 0) platform::inject_key(m.vk, false);
}

void deliver_key(XKeyEvent* key, XIC ic) {
  forget_released_modifiers(key->state);
  bool down = key->type == KeyPress;
  UINT vk = virtual_key_of(key);
  if (vk) platform::inject_key(vk, down);
  if (!down) return;
  bool ctrl = key->state & ControlMask;
  // Keys without a virtual key still produce text, as composed or input-method characters do; with
  // Ctrl down a key with a virtual key gives none.
  if (vk && (translated_by_layer(vk) || ctrl)) return;
  std::string text = typed_text(key, ic);
  std::string printable;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) printable += c;
  if (!printable.empty()) platform::inject_text(printable.c_str());
}

void inject_wheel(int delta, POINT screen) {
  HWND target = nullptr;
  {
    LayerLock lock;
    if (Window* fg = window_ptr(GetForegroundWindow())) {
      HWND focus = queue_of(fg->thread).focus;
      // The focus is used only while it is still a live window of the layer.
      if (window_ptr(focus)) target = focus;
    }
  }
  if (!target) target = WindowFromPoint(screen);
  if (!target) return;
  WPARAM keys = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  // Going through short and WORD keeps a negative delta in 16 bits: -120 becomes 0xFF88 in the
  // high word.
  PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(DWORD(keys), DWORD(WORD(short(delta)))),
               MAKELPARAM(DWORD(screen.x), DWORD(screen.y)));
}

}  // namespace platform::gui

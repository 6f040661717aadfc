// Dialogs from our own templates. A template is C++ data registered under a
// numeric id (the program's resources are ours, not .rc files); positions
// and sizes are in dialog units, converted with fixed base units of the
// dialog font so that every run lays dialogs out to the same pixels.
#pragma once
#include <string>
#include <vector>

#include "platform/gui/winuser.h"

struct DialogItemTemplate {
  std::string class_name;  // a registered window class ("Button", "Static", ...)
  std::string text;        // "ANSI"
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = 0;        // WS_CHILD is always added
  DWORD ex_style = 0;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  DWORD ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;               // "ANSI"
  std::string font_face = "MS Shell Dlg";
  int font_points = 8;               // with DS_SETFONT
  std::vector<DialogItemTemplate> items;
};
using LPCDLGTEMPLATE = const DialogTemplate*;

namespace platform {

// Registers (or replaces) the template of dialog `id`.
void register_dialog_template(int id, DialogTemplate tmpl);
const DialogTemplate* find_dialog_template(int id);

// The base units of a dialog font: pixels per 4 horizontal and per 8
// vertical dialog units (Tahoma 8 gives 6 x 13).
SIZE dialog_base_units(const std::string& face, int points);

}  // namespace platform

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                LPARAM param);
// `name` is MAKEINTRESOURCE(id) of a registered template.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialogParam(HINSTANCE i, LPCSTR n, HWND p, DLGPROC f, LPARAM l) {
  return CreateDialogParamA(i, n, p, f, l);
}
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCSTR n, HWND p, DLGPROC f, LPARAM l) {
  return DialogBoxParamA(i, n, p, f, l);
}
BOOL EndDialog(HWND dlg, INT_PTR result);
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT DefDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) { return DefDlgProcA(d, m, w, l); }
BOOL IsDialogMessageA(HWND dlg, LPMSG msg);
inline BOOL IsDialogMessage(HWND d, LPMSG m) { return IsDialogMessageA(d, m); }
HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR out, int size);
inline BOOL SetDlgItemText(HWND d, int i, LPCSTR t) { return SetDlgItemTextA(d, i, t); }
inline UINT GetDlgItemText(HWND d, int i, LPSTR o, int s) { return GetDlgItemTextA(d, i, o, s); }
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed);
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT SendDlgItemMessage(HWND d, int i, UINT m, WPARAM w, LPARAM l) {
  return SendDlgItemMessageA(d, i, m, w, l);
}
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
BOOL MapDialogRect(HWND dlg, LPRECT rc);
LONG GetDialogBaseUnits();

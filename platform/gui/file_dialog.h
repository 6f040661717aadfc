// The common file dialogs, drawn by the layer: "另存为" (GetSaveFileNameA)
// and "打开" (GetOpenFileNameA). A modal dialog with the current folder, a
// list of its folders and of the files the chosen filter lets through
// (hidden ones left out), the file name edit and the filter combo box.
// Double-clicking a folder (or "..") goes into it; a folder typed as the
// name goes there, a pattern with '*' or '?' becomes the filter.
//
// On OK a name without an extension gets the chosen filter's extension
// ("*.mp4" gives ".mp4"), else lpstrDefExt (with or without its dot). A save
// over an existing file asks first with OFN_OVERWRITEPROMPT; an open with
// OFN_FILEMUSTEXIST refuses a missing file; a folder that does not exist is
// refused. The full path goes into lpstrFile (nFileOffset and nFileExtension
// set), the name into lpstrFileTitle. Cancel returns FALSE with
// CommDlgExtendedError 0; a path longer than nMaxFile returns FALSE with
// FNERR_BUFFERTOOSMALL and the needed size in the first two bytes.
//
// Paths are the file system's bytes, as every file call of the layer takes
// them: a name typed in GBK is converted to UTF-8, names are shown in GBK. A
// typed name holding a letter GBK lacks is refused with a message.
// There is never a read-only check box (OFN_HIDEREADONLY changes nothing);
// hooks and custom templates are not used. The process's current folder is
// never changed (OFN_NOCHANGEDIR or not): other threads may build relative
// paths on it.
#pragma once
#include "platform/gui/winuser.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // "description\0pattern[;pattern]\0...\0\0"
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPSTR lpstrFile;     // in: a proposed name (or path); out: the chosen path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAMEA = OPENFILENAMEA*;
using LPOPENFILENAME = OPENFILENAMEA*;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn) { return GetSaveFileNameA(ofn); }
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn) { return GetOpenFileNameA(ofn); }
// Why the last dialog of this thread returned FALSE: 0 when cancelled.
DWORD CommDlgExtendedError();

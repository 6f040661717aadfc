// The shell's folder browser, drawn by the layer: a modal dialog with the
// caller's title over a tree of folders (the home folder and "/", or the
// caller's root), read a level at a time as the user opens them, symbolic
// links not followed and hidden folders left out, a "新建文件夹" button that
// makes a folder inside the selected one, and OK/Cancel. The answer is an item list that holds the chosen path;
// SHGetPathFromIDListA copies it into the caller's MAX_PATH buffer and
// refuses a longer one.
//
// Paths are the file system's own bytes (as every file call of the layer
// takes them); names are shown converted from UTF-8 to GBK.
#pragma once
#include "platform/gui/winuser.h"

// An item list: here always one item holding a whole path, then a zero.
struct SHITEMID {
  USHORT cb;  // bytes of this item, cb included
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int(CALLBACK*)(HWND dlg, UINT msg, LPARAM lp, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;  // null: the home folder and "/"
  LPSTR pszDisplayName;        // MAX_PATH bytes: the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using BROWSEINFO = BROWSEINFOA;
using LPBROWSEINFOA = BROWSEINFOA*;
using LPBROWSEINFO = BROWSEINFOA*;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200

// To the callback.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
// From the callback to the dialog.
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// Runs the browser; null when cancelled. Free the answer with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info);
inline PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFOA info) { return SHBrowseForFolderA(info); }
// FALSE (and an empty `path`) when the path needs more than MAX_PATH bytes.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path);
inline BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPSTR path) { return SHGetPathFromIDListA(list, path); }
PIDLIST_ABSOLUTE ILCreateFromPathA(LPCSTR path);
void ILFree(PIDLIST_ABSOLUTE list);
void CoTaskMemFree(void* p);

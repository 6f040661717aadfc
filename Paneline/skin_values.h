// The value syntaxes of the skin file, shared by every section: colours
// "R,G,B", fonts "Face,Height,Flags", booleans, and where a skin file's
// relative image paths start.
#pragma once
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"

// A colour by the colour syntax, not filtered; `def` when the text is empty.
COLORREF ParseSkinColor(LPCSTR text, COLORREF def);
// The same, passed through the manager's colour filter; `def` (unfiltered)
// when the text is empty.
COLORREF ParseFilteredSkinColor(LPCSTR text, COLORREF def);
// A new font by the font syntax, or `fallback` itself when the text names
// no font (no face, or a height of 0).
HFONT ParseSkinFont(LPCSTR text, HFONT fallback);
// ParseSkinFont with a fall-back that is a new font like `def`: the result
// is always a font the caller owns.
HFONT CreateSkinFont(LPCSTR text, CFont* def);

// Booleans: TRUE unless the text is exactly "False", so a missing key reads
// as TRUE.
BOOL ParseSkinBool(LPCSTR text);
// The few keys that are on only when they say exactly "True".
BOOL ParseSkinTrueOnly(LPCSTR text);

// The fields of a value split at commas: runs of commas count as one
// separator and empty fields are skipped.
std::vector<std::string> SplitSkinValue(LPCSTR text);

// The folder of a skin file, where its relative image paths start: the path
// up to and including its last separator, empty when it has none.
CString SkinFolderOf(const CString& skinPath);

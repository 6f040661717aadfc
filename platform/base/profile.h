// Reading INI ("profile") files, as the skin manager does. The rules:
// section and key names match without regard to case; names and values are
// trimmed of surrounding blanks; lines starting with ';' are comments; the
// first occurrence of a section or key wins; CRLF and LF both end lines;
// bytes pass through unchanged ("ANSI", GBK); a value in matching quotes
// loses them. A '\' in the file path is a separator. Nothing is ever written.
#pragma once
#include "platform/base/win_types.h"

// The section names, each NUL-terminated, with one more NUL at the end. When
// the buffer is too small the list is cut and the result is size - 2.
DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file);

// With a key: the value (or `default_value` when the key is missing), cut to
// size - 1 bytes; returns the bytes copied. With a null key: the section's key
// names as a double-NUL list; with a null section: the section names.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file);

// The value read as an integer: optional sign, decimal or "0x" hex digits up
// to the first other character (so "12px" is 12, "-3" is -3). A missing or
// empty value gives `default_value`.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int default_value, LPCSTR file);

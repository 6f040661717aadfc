// CString as our code uses it: "ANSI" (GBK) bytes, multibyte-aware where
// a search or a case change could split a double-byte character, compared
// byte by byte.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/gui/windows.h"

class CString {
 public:
  CString() = default;
  // A null pointer gives an empty string.
  CString(const char* s) : s_(s ? s : "") {}  // NOLINT: implicit, as in the framework
  // When s is not null, it must hold at least length bytes; embedded NULs are kept, and a negative
  // length gives an empty string.
  CString(const char* s, int length) : s_(s ? std::string(s, size_t(length < 0 ? 0 : length)) : std::string()) {}
  // A negative repeat gives an empty string.
  CString(char ch, int repeat = 1) : s_(size_t(repeat < 0 ? 0 : repeat), ch) {}
  CString(const std::string& s) : s_(s) {}  // NOLINT
  CString(std::string&& s) : s_(std::move(s)) {}  // NOLINT

  // The pointer stays valid only until the string is next changed or destroyed.
  operator const char*() const { return s_.c_str(); }  // NOLINT: LPCTSTR conversion
  const char* GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  int GetLength() const { return int(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // i is a byte index and must be in [0, GetLength()); it is not checked.
  char GetAt(int i) const { return s_[size_t(i)]; }
  void SetAt(int i, char c) { s_[size_t(i)] = c; }
  char operator[](int i) const { return s_[size_t(i)]; }

  CString& operator=(const char* s) { s_ = s ? s : ""; return *this; }
  CString& operator=(char c) { s_.assign(1, c); return *this; }
  CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
  // A null pointer appends nothing.
  CString& operator+=(const char* s) { if (s) s_ += s; return *this; }
  CString& operator+=(char c) { s_ += c; return *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString(std::string(a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char c) { return CString(a.s_ + c); }

  // Byte-wise comparison, as the multibyte string functions compare.
  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  // Equality compares the full contents, embedded NULs included, while Compare and the ordering
  // operators stop at the first NUL.
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend bool operator==(const char* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  // Ordering goes through Compare, so bytes 0x80 and above sort after ASCII.
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
  friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
  friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
  friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

  // For a member function, argument 1 is the implicit this, so fmt is argument 2 and the variadic
  // arguments start at 3.
  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // args is used once; the caller still owns it and calls va_end.
  void FormatV(const char* fmt, va_list args);

  CString Left(int n) const;
  CString Right(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  // Searches start at character boundaries: a trail byte never matches.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;
  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  int Insert(int index, const char* s);
  int Insert(int index, char c);
  // Counts are bytes, so the default removes one byte.
  int Delete(int index, int count = 1);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  CString& Trim();
  CString& Trim(const char* chars);
  CString& TrimLeft();
  CString& TrimLeft(const char* chars);
  CString& TrimRight();
  CString& TrimRight(const char* chars);

  // Returns a pointer into the string; after writing through it, call ReleaseBuffer so the length
  // matches the text.
  char* GetBuffer(int min_length = 0);
  char* GetBufferSetLength(int length);
  // Takes the length from the buffer (up to its first NUL) when -1.
  void ReleaseBuffer(int new_length = -1);
  BOOL LoadString(UINT id);

 private:
  // Holds raw bytes and may contain NULs; const char* views end at the first one.
  std::string s_;
};


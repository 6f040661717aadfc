/*
 * Implements CString over a std::string of bytes, where a byte from 0x81 to 0xFE and the byte
 * after it form one character. for_each_char walks those character boundaries, and searches,
 * replacements, case changes and reversal go through it so that they never match or change a trail
 * byte. Compare works on unsigned bytes up to the first NUL. Format measures with vsnprintf and
 * then writes. Left, Right, Mid and Insert clamp out-of-range indexes instead of failing.
 */
#include "platform/mfc/afx_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Byte offsets where characters start.
template <class F>
void for_each_char(const std::string& s, int start, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    // A lead byte that is the last byte has no trail and counts as one byte; for bytes {0xB0,
    // 0xA1, 'x'} the offsets are 0 (len 2) and 2 (len 1).
    size_t len = (is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    // Characters before start are stepped over, so a start inside a pair begins at the next
    // boundary. Returning false from f ends the walk.
    if (int(i) >= start && !f(i, len)) return;
    i += len;
  }
}

int compare_bytes(const std::string& a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a.c_str());
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  while (*x && *x == *y) ++x, ++y;
  return int(*x) - int(*y);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

int CString::Compare(const char* s) const {
  int r = compare_bytes(s_, s);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* s) const {
  // MakeLower changes only single-byte ASCII letters, so double-byte characters compare exactly.
  CString a(*this), b(s);
  a.MakeLower();
  b.MakeLower();
  return a.Compare(b);
}

void CString::FormatV(const char* fmt, va_list args) {
  va_list copy;
  // The first vsnprintf consumes its list, so it measures on a copy and keeps args for the real
  // write.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // When formatting fails, the string is left empty.
  if (n < 0) {
    s_.clear();
    return;
  }
  // The extra byte is for the NUL that vsnprintf writes.
  std::vector<char> buf(size_t(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  s_.assign(buf.data(), size_t(n));
}

void CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
  // Formatting into a temporary means a failed format appends nothing and keeps the existing text.
  CString tail;
  va_list args;
  va_start(args, fmt);
  tail.FormatV(fmt, args);
  va_end(args);
  s_ += tail.s_;
}

CString CString::Left(int n) const { return CString(s_.substr(0, size_t(std::clamp(n, 0, GetLength())))); }
CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  // n counts bytes: "abcdef".Right(3) takes substr(3), which is "def".
  return CString(s_.substr(s_.size() - size_t(n)));
}
CString CString::Mid(int first) const { return Mid(first, GetLength()); }
CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // "abcdef".Mid(4, 10) keeps first at 4 and clamps count to 2, giving "ef".
  count = std::clamp(count, 0, GetLength() - first);
  return CString(s_.substr(size_t(first), size_t(count)));
}

int CString::Find(char ch, int start) const {
  int found = -1;
  for_each_char(s_, start, [&](size_t i, size_t len) {
    // Only one-byte characters can match, so a trail byte equal to ch is never reported.
    if (len == 1 && s_[i] == ch) {
      found = int(i);
      return false;
    }
    return true;
  });
  return found;
}

int CString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  size_t n = std::strlen(sub);
  // An empty substring is found at start (a negative start becomes 0) while start is within the
  // length, and otherwise gives -1.
  if (n == 0) return start <= GetLength() ? std::max(start, 0) : -1;
  int found = -1;
  for_each_char(s_, start, [&](size_t i, size_t) {
    if (s_.compare(i, n, sub) == 0) {
      found = int(i);
      return false;
    }
    return true;
  });
  return found;
}

int CString::ReverseFind(char ch) const {
  int found = -1;
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    // The whole string is walked and the last match is kept.
    if (len == 1 && s_[i] == ch) found = int(i);
    return true;
  });
  return found;
}

int CString::FindOneOf(const char* chars) const {
  if (!chars) return -1;
  int found = -1;
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    // strchr also finds the terminator of chars, so without the s_[i] test an embedded NUL byte
    // would match.
    if (len == 1 && std::strchr(chars, s_[i]) && s_[i]) {
      found = int(i);
      return false;
    }
    return true;
  });
  return found;
}

int CString::Replace(char from, char to) {
  int count = 0;
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    if (len == 1 && s_[i] == from) {
      s_[i] = to;
      ++count;
    }
    return true;
  });
  return count;
}

int CString::Replace(const char* from, const char* to) {
  // With an empty pattern, i would never advance past a match, so the string is left unchanged and
  // 0 is returned.
  if (!from || !*from) return 0;
  std::string out;
  std::string with = to ? to : "";
  size_t n = std::strlen(from);
  int count = 0;
  size_t i = 0;
  while (i < s_.size()) {
    // Scanning resumes past each match, so matches never overlap: replacing "aa" with "b" in "aaa"
    // gives "ba" and a count of 1.
    if (s_.compare(i, n, from) == 0) {
      out += with;
      i += n;
      ++count;
      continue;
    }
    size_t len = (is_lead_byte(static_cast<unsigned char>(s_[i])) && i + 1 < s_.size()) ? 2 : 1;
    out.append(s_, i, len);
    i += len;
  }
  s_ = std::move(out);
  return count;
}

int CString::Remove(char ch) {
  std::string out;
  int count = 0;
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    if (len == 1 && s_[i] == ch) ++count;
    else out.append(s_, i, len);
    return true;
  });
  s_ = std::move(out);
  return count;
}

int CString::Insert(int index, const char* s) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(size_t(index), s ? s : "");
  return GetLength();
}

int CString::Insert(int index, char c) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(size_t(index), 1, c);
  return GetLength();
}

int CString::Delete(int index, int count) {
  // erase stops at the end, so "abc".Delete(1, 10) leaves "a".
  if (index < 0 || index >= GetLength() || count <= 0) return GetLength();
  s_.erase(size_t(index), size_t(count));
  return GetLength();
}

CString& CString::MakeUpper() {
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    if (len == 1 && s_[i] >= 'a' && s_[i] <= 'z') s_[i] = char(s_[i] - 'a' + 'A');
    return true;
  });
  return *this;
}

CString& CString::MakeLower() {
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    if (len == 1 && s_[i] >= 'A' && s_[i] <= 'Z') s_[i] = char(s_[i] - 'A' + 'a');
    return true;
  });
  return *this;
}

CString& CString::MakeReverse() {
  std::vector<std::string> chars;
  // It reverses whole characters, so each two-byte pair keeps its own byte order.
  for_each_char(s_, 0, [&](size_t i, size_t len) {
    chars.emplace_back(s_, i, len);
    return true;
  });
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  s_ = std::move(out);
  return *this;
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && is_space(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && is_space(s_.back())) s_.pop_back();
  return *this;
}

CString& CString::TrimLeft(const char* chars) {
  size_t i = 0;
  while (chars && i < s_.size() && std::strchr(chars, s_[i]) && s_[i]) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight(const char* chars) {
  while (chars && !s_.empty() && std::strchr(chars, s_.back()) && s_.back()) s_.pop_back();
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(const char* chars) { return TrimRight(chars).TrimLeft(chars); }

char* CString::GetBuffer(int min_length) {
  // It only grows, filling new bytes with NUL, and never shrinks.
  if (min_length > GetLength()) s_.resize(size_t(min_length));
  return s_.data();
}

char* CString::GetBufferSetLength(int length) {
  s_.resize(size_t(std::max(0, length)));
  return s_.data();
}

void CString::ReleaseBuffer(int new_length) {
  // strnlen is bounded by the current size, so a buffer with no NUL keeps its full length.
  if (new_length < 0) new_length = int(strnlen(s_.c_str(), s_.size()));
  // A length above the current size is capped; it cannot grow the string.
  s_.resize(size_t(std::min(new_length, GetLength())));
}

BOOL CString::LoadString(UINT id) {
  char buf[4096];
  int n = LoadStringA(nullptr, id, buf, sizeof buf);
  // When the load fails, the current text is kept.
  if (n <= 0) return FALSE;
  s_.assign(buf, size_t(n));
  return TRUE;
}

#include "platform/base/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

static std::string convert(std::string_view in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (rc != (size_t)-1) break;
    if (errno == E2BIG) {
      size_t used = size_t(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // An invalid or cut-off sequence: one '?' for its first byte, go on.
    if (dst_left == 0) {
      size_t used = size_t(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    --dst_left;
    ++src;
    --src_left;
  }
  out.resize(size_t(dst - out.data()));
  iconv_close(cd);
  return out;
}

std::string gbk_to_utf8(std::string_view gbk) { return convert(gbk, "GBK", "UTF-8"); }
std::string utf8_to_gbk(std::string_view utf8) { return convert(utf8, "UTF-8", "GBK"); }

}  // namespace platform

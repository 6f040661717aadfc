#include "platform/base/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/base/text_codec.h"

namespace platform {

static std::mutex handler_lock;
static MessageBoxHandler handler;

void set_message_box_handler(MessageBoxHandler h) {
  std::lock_guard<std::mutex> guard(handler_lock);
  handler = std::move(h);
}

int show_message_box(const char* text, const char* caption, unsigned type) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> guard(handler_lock);
    h = handler;
  }
  if (h) return h(text ? text : "", caption ? caption : "", type);
  std::printf("[message] %s\n", gbk_to_utf8(text ? text : "").c_str());
  std::fflush(stdout);
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace platform

// Tarnwick's entry point. The desktop program grows here; until the main
// window exists it loads the configuration and reports where it lives.
#include <cstdio>

#include "platform/base/text_codec.h"
#include "store/config_files.h"

int main() {
  char root[512], uid[32];
  sysconf_get_root(root);
  sysconf_get_uid(uid);
  std::printf("Tarnwick: recording root %s, device %s\n",
              platform::gbk_to_utf8(root).c_str(), uid);
  return 0;
}

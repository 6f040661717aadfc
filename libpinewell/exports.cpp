// The library's exported interface: plain C functions over plain C types.
#include <cstring>

#include "libpinewell/alarm_upload.h"
#include "libpinewell/channel_directory.h"
#include "libpinewell/command_server.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_checks.h"
#include "libpinewell/socket_io.h"
#include "platform/base/clock.h"

using namespace pinewell;

namespace {
constexpr int kAlarmMaxLength = 130048;
}  // namespace

extern "C" {

int tarnwick_startserver(const char* uid, const char* host, int port,
                         int (*check)(const char* password)) {
  return server_start(uid, host, port, check);
}

void tarnwick_stopserver(void) { server_stop(); }

ChannelCopy* tarnwick_startchl(const ChannelRecord* record) { return channel_start(record); }

int tarnwick_stopchl(int channel) { return channel_stop(channel); }

int tarnwick_datacallback(int channel, int kind, const void* data, int length, int frame_type) {
  return frame_push(channel, kind, data, length, frame_type);
}

int tarnwick_updatename(int channel, const char* name) {
  if (channel < 0 || channel >= kChannelCount) return -1;
  directory_rename(channel, name);
  return 0;
}

// The update check asks the rendezvous server about the model of the
// channel registered last.
int tarnwick_checkfirm(char* url) { return firmware_check(url); }

// Alarm blocks go to the upload server through the alarm queue. A block the
// queue refuses (full, or no server running) is dropped, which the caller
// cannot tell from one that was queued.
int tarnwick_alarm(int type, int channel, const void* data, int length) {
  if (length < 0 || length > kAlarmMaxLength) return -1;
  alarm_enqueue(type, channel, data, length);
  return 0;
}

// POSIX sockets need no start-up.
int camsockinit(void) { return 0; }

int camsockclose(int socket) { return socket_close(socket); }

void camsocksleep(int milliseconds) { Sleep(DWORD(milliseconds < 0 ? 0 : milliseconds)); }

uint32_t camtimegettick(void) { return GetTickCount(); }

}  // extern "C"

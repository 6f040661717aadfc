// Motion snapshots: opening a list by time (76), its times (78) and the
// pictures themselves in chunks (79).
#include <algorithm>
#include <new>

#include "libpinewell/byte_order.h"
#include "libpinewell/command_handlers.h"

namespace pinewell {
namespace {

constexpr uint32_t kMaxTimes = 1024;
constexpr uint32_t kPictureBufferSize = 2 * 1024 * 1024;
constexpr uint32_t kChunkSize = 65536;


// A size of 0 gives no chunks at all, so nothing is sent.
int send_chunks(Connection& c, const uint8_t* picture, uint32_t size) {
  // Rounds up: a 150000-byte picture makes 3 chunks of 65536, 65536 and 18928 bytes.
  uint32_t chunks = (size + kChunkSize - 1) / kChunkSize;
  uint8_t* reply = nv_payload(c.send.get());
  for (uint32_t i = 0; i < chunks; ++i) {
    uint32_t length = std::min(kChunkSize, size - i * kChunkSize);
    // Each chunk's 16-byte header is the chunk count, a zero word, the chunk's index and its
    // length, then the bytes. The one send buffer is refilled for every chunk.
    put_u32le(reply, chunks);
    put_u32le(reply + 4, 0);
    put_u32le(reply + 8, i);
    put_u32le(reply + 12, length);
    std::copy_n(picture + size_t(i) * kChunkSize, length, reply + 16);
    // A failed send ends the connection at once, and no later chunks are sent.
    if (send_reply(c, NvCode::kSnapshotData, 16 + length) != kHandlerGoOn) return kHandlerCloseNow;
  }
  return kHandlerGoOn;
}

}  // namespace

void snapshot_list_close(Connection& c) {
  // Does nothing when no list is open. Clearing the pointer afterwards keeps a second call from
  // closing the same list twice.
  if (!c.snapshot_list) return;
  c.copy->call([&](const ChannelRecord& r) { r.snapshot_list_close(c.snapshot_list); });
  c.snapshot_list = nullptr;
}

int handle_snapshot_list_open(Connection& c, uint8_t* request) {
  if (!logged_in_with_password(c)) return kHandlerCloseNow;
  const uint8_t* p = nv_payload(request);
  uint32_t start = get_u32le(p);
  uint32_t end = get_u32le(p + 4);
  // Any list already open is closed first, so a connection holds at most one.
  snapshot_list_close(c);
  c.copy->call([&](const ChannelRecord& r) {
    c.snapshot_list = r.snapshot_list_open(r.user, start, end);
  });
  // When the record opens no list, no reply is sent and the connection goes on.
  if (!c.snapshot_list) return kHandlerGoOn;
  int count = 0;
  c.copy->call([&](const ChannelRecord& r) { count = r.snapshot_count(c.snapshot_list); });
  put_u32le(nv_payload(c.send.get()), uint32_t(count));
  return send_reply(c, NvCode::kSnapshotCountReply, 4);
}

int handle_snapshot_times(Connection& c, uint8_t* request) {
  // Without an open list the request is ignored.
  if (!c.snapshot_list) return kHandlerGoOn;
  const uint8_t* p = nv_payload(request);
  uint32_t first = get_u32le(p);
  // At most 1024 times per reply. The loop stops at the first index the record cannot give:
  // first=10, count=5 with index 13 failing gives n=3 and a 16-byte reply.
  uint32_t count = std::min(get_u32le(p + 4), kMaxTimes);
  uint8_t* reply = nv_payload(c.send.get());
  uint32_t n = 0;
  c.copy->call([&](const ChannelRecord& r) {
    for (; n < count; ++n) {
      uint32_t time = 0;
      if (r.snapshot_time(c.snapshot_list, int(first + n), &time) != 0) break;
      put_u32le(reply + 4 + 4 * n, time);
    }
  });
  put_u32le(reply, n);
  return send_reply(c, NvCode::kSnapshotTimesReply, 4 + 4 * n);
}

int handle_snapshot_read(Connection& c, uint8_t* request) {
  if (!c.snapshot_list) return kHandlerGoOn;
  const uint8_t* p = nv_payload(request);
  int index = int(get_u32le(p));
  int thumbnail = get_u32le(p + 4) != 0 ? 1 : 0;
  // A failed allocation only skips this request.
  std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[kPictureBufferSize]);
  if (!picture) return kHandlerGoOn;
  // On the way in, size holds the buffer's capacity; the record reports the picture's size, and
  // the min keeps the sent bytes within the buffer.
  uint32_t size = kPictureBufferSize;
  int result = -1;
  c.copy->call([&](const ChannelRecord& r) {
    result = r.snapshot_read(c.snapshot_list, index, picture.get(), &size, thumbnail);
  });
  if (result != 0) return kHandlerGoOn;
  return send_chunks(c, picture.get(), std::min(size, kPictureBufferSize));
}

}  // namespace pinewell

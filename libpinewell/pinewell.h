/* libpinewell, the remote-access server library: its exported functions and
 * the records that cross between it and the program that loads it.
 *
 * The program registers each running channel with a ChannelRecord; the
 * library copies the record and from then until tarnwick_stopchl returns
 * calls the record's callbacks from its own threads. Pointers are native;
 * both sides are built from this header, so the layout below is checked at
 * compile time. Texts at this boundary are UTF-8. */
#ifndef PINEWELL_PINEWELL_H
#define PINEWELL_PINEWELL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PINEWELL_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define PINEWELL_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

#define PINEWELL_API __attribute__((visibility("default")))

/* What the device reports about itself to its peers and the update check. */
typedef struct ModelBlock {
  char model[16];        /* "PCCAM", zero-filled */
  int32_t device_type;   /* 98 */
  uint16_t version_word1; /* 1 */
  uint16_t version_word2; /* 2 */
} ModelBlock;

/* One setting exchanged with a viewer: zero-terminated key and value. */
typedef struct ConfigItem {
  char key[64];
  char value[256];
} ConfigItem;

/* Room the library gives a history frame: a stored frame longer than this
 * is skipped by the program's playback read, never cut. */
#define PINEWELL_PLAYBACK_FRAME_CAPACITY (0x20000 - 6)

/* Handles that the program makes and the library only hands back: a
 * playback handle, the span list it owns (read in place: u32 reserved,
 * u32 count, 1024 pairs of u32 start and end ms of the day) and a snapshot
 * list. */
typedef void* PinewellHandle;

typedef struct ChannelRecord {
  void* user;       /* the channel's runtime record, passed back to the
                       channel-level callbacks */
  char name[64];    /* UTF-8, zero-terminated, zero-filled */
  int32_t channel;  /* 0..127 */
  ModelBlock model;
  /* The 20 callbacks; the library refuses a record in which one is null. */
  int (*on_start)(void* user);
  int (*on_stop)(void* user);
  int (*request_key_frame)(void* user, int stream); /* 0 main, other sub */
  void (*record_calendar)(void* user, int year, int month, int32_t days[31]);
  /* window: {year, month, day, start ms, end ms of the day}. A result of 0,
     1 or 2 is a failure; any other value is the playback handle. */
  uintptr_t (*playback_open)(void* user, const int32_t window[5], int stream, int audio);
  PinewellHandle (*playback_spans)(PinewellHandle playback);
  int (*playback_set_audio)(PinewellHandle playback, int on);
  int (*playback_set_stream)(PinewellHandle playback, int stream);
  int (*playback_seek)(PinewellHandle playback, uint32_t time_ms);
  /* buffer: PINEWELL_PLAYBACK_FRAME_CAPACITY bytes at least. Returns the
     frame's length; frame type 20 at the end. */
  int (*playback_read)(PinewellHandle playback, uint8_t* buffer, int32_t* frame_type,
                       uint32_t* time_ms);
  int (*playback_close)(PinewellHandle playback);
  void (*device_control)(void* user, uint16_t code, uint16_t value);
  void (*set_items)(void* user, ConfigItem* items, int count);
  void (*get_items)(void* user, ConfigItem* items, int count);
  /* Times in seconds since 1970. */
  PinewellHandle (*snapshot_list_open)(void* user, uint32_t start_time, uint32_t end_time);
  void (*snapshot_calendar)(void* user, int year, int month, int32_t days[31]);
  int (*snapshot_count)(PinewellHandle list);
  int (*snapshot_time)(PinewellHandle list, int index, uint32_t* time);
  /* size: in, the buffer's room; out, the file's length. kind 0 picture,
     1 thumbnail. */
  int (*snapshot_read)(PinewellHandle list, int index, uint8_t* buffer, uint32_t* size, int kind);
  int (*snapshot_list_close)(PinewellHandle list);
} ChannelRecord;

PINEWELL_STATIC_ASSERT(sizeof(ModelBlock) == 24);
PINEWELL_STATIC_ASSERT(offsetof(ModelBlock, device_type) == 16);
PINEWELL_STATIC_ASSERT(offsetof(ModelBlock, version_word1) == 20);
PINEWELL_STATIC_ASSERT(offsetof(ModelBlock, version_word2) == 22);
PINEWELL_STATIC_ASSERT(sizeof(ConfigItem) == 320);
PINEWELL_STATIC_ASSERT(sizeof(void*) == 8);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, name) == 8);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, channel) == 72);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, model) == 76);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, on_start) == 104);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, playback_open) == 104 + 4 * 8);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, device_control) == 104 + 11 * 8);
PINEWELL_STATIC_ASSERT(offsetof(ChannelRecord, snapshot_list_close) == 104 + 19 * 8);
PINEWELL_STATIC_ASSERT(sizeof(ChannelRecord) == 264);

#define PINEWELL_CALLBACK_COUNT 20

/* The library's copy of a registered channel; opaque to the program. */
typedef struct ChannelCopy ChannelCopy;

/* Starts the server: 0, or -1 when already started or the command port
 * cannot be bound. check(password) answers 0 for an accepted login. */
PINEWELL_API int tarnwick_startserver(const char* uid, const char* host, int port,
                                      int (*check)(const char* password));
PINEWELL_API void tarnwick_stopserver(void);
/* Registers a channel; null when refused (index outside 0..127, a null
 * callback, no server, or the channel still registered). */
PINEWELL_API ChannelCopy* tarnwick_startchl(const ChannelRecord* record);
/* Unregisters a channel once its viewers have left (waits up to 100 s);
 * no callback for it follows. 0. */
PINEWELL_API int tarnwick_stopchl(int channel);
/* One encoded frame: kind 0 main, 1 sub, 2 audio; frame_type 3 key, 1 other,
 * 10 audio. 0 stored or dropped; -1 bad channel; -2 length outside
 * 0..0x1ffff; -3 no rings for the channel. */
PINEWELL_API int tarnwick_datacallback(int channel, int kind, const void* data, int length,
                                       int frame_type);
/* New UTF-8 name of a channel: 0; -1 bad channel. */
PINEWELL_API int tarnwick_updatename(int channel, const char* name);
/* Update check; url has room for 256 bytes. 1 newer version (url filled),
 * 0 none, -1 no answer, -2 any other answer. */
PINEWELL_API int tarnwick_checkfirm(char* url);
PINEWELL_API int tarnwick_alarm(int type, int channel, const void* data, int length);
PINEWELL_API int camsockinit(void);
PINEWELL_API int camsockclose(int socket);
PINEWELL_API void camsocksleep(int milliseconds);
PINEWELL_API uint32_t camtimegettick(void);

#ifdef __cplusplus
}
#endif

#endif /* PINEWELL_PINEWELL_H */

// The callbacks through which the remote-access library reaches a
// registered channel from its connection threads: key frames, the calendars
// of recordings and snapshots, history playback, snapshot lists and the
// settings a viewer may read and change. Every channel's ChannelRecord
// carries all twenty.
//
// Channel-level callbacks receive the record's user value, the address of
// the channel's ChannelRuntime; they do nothing (and answer 0) for an
// address that is no channel's, or when the object or slot they need is
// missing. Handle-level callbacks receive a PlaybackHandle or SnapshotList
// that an open callback made; the library owns it until it hands it to the
// matching close callback.
//
// Texts at this boundary are UTF-8; inside the program they are GBK.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpinewell/pinewell.h"

// The keys of the settings exchange and their fixed values.
inline constexpr char kKeyDirection[] = "KEY_DIRECTION";
inline constexpr char kKeyAlarm[] = "KEY_ALARM";
inline constexpr char kKeyRecord[] = "KEY_RECORD";
inline constexpr char kKeyPassword[] = "KEY_PASSWORD";
inline constexpr char kKeyCameraName[] = "KEY_CAMNAME";
inline constexpr char kForwardDirection[] = "FORWARD_DIRECTION";
inline constexpr char kNegativeDirection[] = "NEGATIVE_DIRECTION";
inline constexpr char kKeyOn[] = "KEY_ON";
inline constexpr char kKeyOff[] = "KEY_OFF";

// Puts the twenty callbacks below into the record's slots.
void fill_channel_callbacks(ChannelRecord* record);

int channel_on_start(void* user);
int channel_on_stop(void* user);
// The main (stream 0) or sub (any other stream) encoder's next frame is a
// key frame; the encoder slot's result.
int channel_request_key_frame(void* user, int stream);
// days[d - 1] = 1 for every day d of the month with recordings.
void channel_record_calendar(void* user, int year, int month, int32_t days[31]);
// window: {year, month, day, start ms, end ms of the day}. The new
// PlaybackHandle over the day's recordings in the window, or 0.
uintptr_t channel_playback_open(void* user, const int32_t window[5], int stream, int audio);
// The handle's SpanList, read in place by the library.
PinewellHandle channel_playback_spans(PinewellHandle playback);
int channel_playback_set_audio(PinewellHandle playback, int on);
int channel_playback_set_stream(PinewellHandle playback, int stream);
int channel_playback_seek(PinewellHandle playback, uint32_t time_ms);
// The next frame into `buffer`, which has PINEWELL_PLAYBACK_FRAME_CAPACITY
// bytes of room; its length. Frames longer than that are passed over. At
// the end frame type 20 and length 0.
int channel_playback_read(PinewellHandle playback, uint8_t* buffer, int32_t* frame_type,
                          uint32_t* time_ms);
int channel_playback_close(PinewellHandle playback);
// No camera offers device controls: nothing happens.
void channel_device_control(void* user, uint16_t code, uint16_t value);
// Applies the items in order to the camera table, the live objects and the
// system configuration, then writes the channel's camera file.
void channel_set_items(void* user, ConfigItem* items, int count);
// Fills the values of the items whose keys it knows and whose objects
// exist; the others keep what the library put in.
void channel_get_items(void* user, ConfigItem* items, int count);
// Times in seconds since 1970.
PinewellHandle channel_snapshot_list_open(void* user, uint32_t start_time, uint32_t end_time);
void channel_snapshot_calendar(void* user, int year, int month, int32_t days[31]);
int channel_snapshot_count(PinewellHandle list);
int channel_snapshot_time(PinewellHandle list, int index, uint32_t* time);
// kind 0 the picture, 1 its thumbnail; *size in: the room, out: the length.
int channel_snapshot_read(PinewellHandle list, int index, uint8_t* buffer, uint32_t* size,
                          int kind);
int channel_snapshot_list_close(PinewellHandle list);

// Text conversions at the library boundary. The destination receives the
// converted bytes without a terminator (callers pass a zeroed buffer). False
// when the result does not fit `capacity`, and for utf8_to_ansi also when
// the source is not well-formed UTF-8; the destination's first 4 bytes (as
// far as there is room) are zeroed then. Characters that GBK lacks, and
// bytes that are no GBK character, become '?'.
bool ansi_to_utf8(char* destination, size_t capacity, const char* source, size_t length);
bool utf8_to_ansi(char* destination, size_t capacity, const char* source, size_t length);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool valid_utf8(const char* text, size_t length);
// How many of the first `limit` bytes of a GBK text can be kept without
// cutting a two-byte character in half.
size_t gbk_prefix_length(const char* text, size_t length, size_t limit);

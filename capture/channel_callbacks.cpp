/*
 * Builds the callback record a channel hands to the library and carries out those callbacks.
 * Channel-level callbacks turn the user value into a channel and act on its live capture,
 * encoders, motion detector and recorder through with_channel_objects. Handle-level callbacks pass
 * playback and snapshot-list handles to the store functions. Setting items writes both
 * camera_table and the live object, then saves the record; reading items asks the live objects
 * only. The text helpers at the end check UTF-8 and convert between it and GBK for camera names.
 */
#include "capture/channel_callbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/motion_detector.h"
#include "capture/snapshot_list.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"
#include "store/playback.h"
#include "store/recorder.h"

namespace {

// Room the conversions get, as the library's settings texts can never
// outgrow it.
constexpr size_t kConversionBufferSize = 1024;
constexpr size_t kNameBufferSize = 128;
constexpr size_t kPasswordBufferSize = 128;

// The channel of a user value, or -1.
int channel_of(void* user) { return user ? channel_of_runtime(user) : -1; }

// Runs `use` on the channel's live objects, held still; false for a user
// value that is no channel's.
template <class Use>
bool with_objects(void* user, Use&& use) {
  // A null user value or one channel_of_runtime does not know gives -1, and the callback reports
  // false without running use.
  const int channel = channel_of(user);
  if (channel < 0) return false;
  // The lambda wraps use so that a use returning nothing still fits with_channel_objects.
  return with_channel_objects(channel, [&](ChannelRuntime& rt) { use(rt); });
}

bool key_is(const ConfigItem& item, const char* key) {
  // Bounded by the key field, so a key that fills its field with no terminator still compares.
  return std::strncmp(item.key, key, sizeof(item.key)) == 0;
}

std::string_view value_of(const ConfigItem& item) {
  // strnlen stops at the field's end when the value has no terminator.
  return std::string_view(item.value, strnlen(item.value, sizeof(item.value)));
}

// A value is cleared whole before it is written, so nothing of what the
// buffer held before reaches a viewer after the terminator.
void put_value(ConfigItem& item, std::string_view text) {
  std::memset(item.value, 0, sizeof(item.value));
  // At most one byte less than the field is copied, so the last byte stays zero; longer text is
  // cut.
  std::memcpy(item.value, text.data(), std::min(text.size(), sizeof(item.value) - 1));
}

void wipe(void* bytes, size_t size) {
  // Volatile writes count as observable, so the compiler keeps this zeroing of a buffer about to
  // go out of scope.
  volatile auto* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Where the camera's flip flag lies depends on its type; null for an
// empty slot.
int32_t* flip_of(CameraRecord& camera) {
  switch (camera.type) {
    case kCameraPc: return &camera.source.pc.flip;
    case kCameraOnvif: return &camera.source.onvif.flip;
    case kCameraUrl: return &camera.source.url.flip;
    default: return nullptr;
  }
}

bool conversion_failed(char* destination, size_t capacity) {
  // Clearing the first bytes makes the destination read as empty text; a capacity of 0 writes
  // nothing. Returning false lets callers return this directly.
  std::memset(destination, 0, std::min<size_t>(4, capacity));
  return false;
}

bool write_converted(char* destination, size_t capacity, const std::string& converted) {
  // A result larger than capacity is not cut. No terminator is appended, so the callers here pass
  // zeroed buffers.
  if (converted.size() > capacity) return conversion_failed(destination, capacity);
  std::memcpy(destination, converted.data(), converted.size());
  return true;
}

// ---- settings ---------------------------------------------------------------

void set_direction(int channel, const ConfigItem& item) {
  // Only the exact kForwardDirection text means unflipped; any other value flips.
  const int32_t flip = value_of(item) == kForwardDirection ? 0 : 1;
  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    // The stored flag changes even when no capture runs or it cannot be asked, so the setting
    // still takes effect at the next start.
    if (int32_t* stored = flip_of(camera_table[channel])) *stored = flip;
    CameraCapture* capture = rt.camera_capture;
    if (!capture || !capture->get_stream_sizes || !capture->set_stream_sizes) return;
    StreamSizes sizes{};
    // The capture's sizes are read and written back with only flip changed, so main and sub sizes
    // stay as they are.
    if (capture->get_stream_sizes(capture->state, &sizes) != 0) return;
    sizes.flip = flip;
    capture->set_stream_sizes(capture->state, &sizes);
  });
}

// Off only for "KEY_OFF"; any other value turns the mode on as "always",
// whatever mode by periods the camera had.
int32_t switch_mode(const ConfigItem& item) { return value_of(item) == kKeyOff ? 0 : 1; }

void set_alarm(int channel, const ConfigItem& item) {
  const int32_t mode = switch_mode(item);
  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    // As with the direction, the table is written first and the live detector follows only when it
    // answers get_config.
    camera_table[channel].motion.mode = mode;
    MotionDetector* detector = rt.motion_detector;
    if (!detector || !detector->get_config || !detector->set_config) return;
    MotionConfig config{};
    if (detector->get_config(detector->state, &config) != 0) return;
    config.mode = mode;
    detector->set_config(detector->state, &config);
  });
}

void set_record(int channel, const ConfigItem& item) {
  const int32_t mode = switch_mode(item);
  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    // Same pattern for the recorder's schedule mode.
    camera_table[channel].record_schedule.mode = mode;
    Recorder* recorder = rt.recorder;
    if (!recorder || !recorder->get_schedule || !recorder->set_schedule) return;
    RecordSchedule schedule{};
    if (recorder->get_schedule(recorder->state, &schedule) != 0) return;
    schedule.mode = mode;
    recorder->set_schedule(recorder->state, &schedule);
  });
}

// An empty password, or one its field cannot hold whole, is ignored: a
// password cut short would lock out everyone who types the full one.
void set_password(const ConfigItem& item) {
  std::string_view password = value_of(item);
  // The field needs a byte for its terminator, so a field of N bytes takes at most N-1.
  if (password.empty() || password.size() >= sizeof(SystemConfig::password)) {
    std::printf("remote password not changed: empty or longer than %zu bytes\n",
                sizeof(SystemConfig::password) - 1);
    return;
  }
  sysconf_set_password(item.value);
}

// A name that is empty or no UTF-8 is ignored: it would leave the camera
// nameless, or named by the bytes of a failed conversion.
void set_camera_name(int channel, const ConfigItem& item) {
  std::string_view utf8 = value_of(item);
  if (utf8.empty() || !valid_utf8(utf8.data(), utf8.size())) {
    std::printf("camera name of channel %d not changed: empty or not UTF-8\n", channel);
    return;
  }
  // The library is told the UTF-8 name before the GBK conversion, so it learns the name even when
  // the camera record is not changed below.
  tarnwick_updatename(channel, item.value);
  char ansi[kConversionBufferSize] = {};
  // One byte less than the buffer keeps a terminator. A failed or empty conversion leaves the
  // record and the capture untouched.
  if (!utf8_to_ansi(ansi, sizeof(ansi) - 1, utf8.data(), utf8.size()) || ansi[0] == '\0') return;

  bool changed = false;
  with_channel_objects(channel, [&](ChannelRuntime&) {
    CameraRecord& camera = camera_table[channel];
    // Cut to the name field less its terminator, never inside a two-byte GBK character.
    const size_t kept = gbk_prefix_length(ansi, std::strlen(ansi), sizeof(camera.name) - 1);
    // The same name already stored: no save and no restart.
    if (strnlen(camera.name, sizeof(camera.name)) == kept &&
        std::memcmp(camera.name, ansi, kept) == 0)
      return;
    std::memset(camera.name, 0, sizeof(camera.name));
    std::memcpy(camera.name, ansi, kept);
    camera_record_save(channel, &camera);
    changed = true;
  });
  // The restart runs after with_channel_objects has returned, and only when the stored name really
  // changed.
  if (!changed) return;
  // Restarts the capture so that the picture shows the new name; when the
  // camera does not come back the channel's stall flag is raised and the
  // watchdog rebuilds the channel.
  if (rename_channel(channel) != 0)
    std::printf("channel %d renamed, but its capture did not restart\n", channel);
}

// ---- reading settings -------------------------------------------------------

void get_item(ChannelRuntime& rt, ConfigItem& item) {
  // Each key gets a value only when its live object answers; otherwise the item keeps what the
  // caller put in it.
  if (key_is(item, kKeyDirection)) {
    CameraCapture* capture = rt.camera_capture;
    StreamSizes sizes{};
    if (capture && capture->get_stream_sizes &&
        capture->get_stream_sizes(capture->state, &sizes) == 0)
      put_value(item, sizes.flip != 0 ? kNegativeDirection : kForwardDirection);
  } else if (key_is(item, kKeyAlarm)) {
    MotionDetector* detector = rt.motion_detector;
    MotionConfig config{};
    if (detector && detector->get_config && detector->get_config(detector->state, &config) == 0)
      put_value(item, config.mode != 0 ? kKeyOn : kKeyOff);
  } else if (key_is(item, kKeyRecord)) {
    Recorder* recorder = rt.recorder;
    RecordSchedule schedule{};
    if (recorder && recorder->get_schedule &&
        recorder->get_schedule(recorder->state, &schedule) == 0)
      put_value(item, schedule.mode != 0 ? kKeyOn : kKeyOff);
  } else if (key_is(item, kKeyPassword)) {
    char password[kPasswordBufferSize] = {};
    sysconf_get_password(password);
    put_value(item, std::string_view(password, strnlen(password, sizeof(password))));
    // The local copy of the password is zeroed before the buffer goes out of scope.
    wipe(password, sizeof(password));
  } else if (key_is(item, kKeyCameraName)) {
    CameraCapture* capture = rt.camera_capture;
    char name[kNameBufferSize] = {};
    if (!capture || !capture->get_name || capture->get_name(capture->state, name) != 0) return;
    char utf8[kConversionBufferSize] = {};
    // A failed or oversized conversion leaves utf8 all zeros, so the item gets an empty value.
    ansi_to_utf8(utf8, sizeof(item.value) - 1, name, strnlen(name, sizeof(name) - 1));
    put_value(item, utf8);
  }
}

// ---- text -------------------------------------------------------------------

// Bytes of the UTF-8 sequence a lead byte begins, 0 for a byte that
// cannot lead one.
int utf8_sequence_length(unsigned char lead) {
  // C0 and C1 would only give overlong two-byte forms, and F5..FF lie past U+10FFFF, so they give
  // 0. So does any continuation byte 80..BF, e.g. 0x9A gives 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

// ---- the record -------------------------------------------------------------

void fill_channel_callbacks(ChannelRecord* record) {
  // A null record is ignored; otherwise every slot is filled, none left empty.
  if (!record) return;
  record->on_start = channel_on_start;
  record->on_stop = channel_on_stop;
  record->request_key_frame = channel_request_key_frame;
  record->record_calendar = channel_record_calendar;
  record->playback_open = channel_playback_open;
  record->playback_spans = channel_playback_spans;
  record->playback_set_audio = channel_playback_set_audio;
  record->playback_set_stream = channel_playback_set_stream;
  record->playback_seek = channel_playback_seek;
  record->playback_read = channel_playback_read;
  record->playback_close = channel_playback_close;
  record->device_control = channel_device_control;
  record->set_items = channel_set_items;
  record->get_items = channel_get_items;
  record->snapshot_list_open = channel_snapshot_list_open;
  record->snapshot_calendar = channel_snapshot_calendar;
  record->snapshot_count = channel_snapshot_count;
  record->snapshot_time = channel_snapshot_time;
  record->snapshot_read = channel_snapshot_read;
  record->snapshot_list_close = channel_snapshot_list_close;
}

// ---- channel-level callbacks ------------------------------------------------

int channel_on_start(void*) { return 0; }

// Start and stop need nothing from this side and report success.
int channel_on_stop(void*) { return 0; }

int channel_request_key_frame(void* user, int stream) {
  int result = 0;
  with_objects(user, [&](ChannelRuntime& rt) {
    // Stream 0 is the main encoder; any other value selects the sub encoder.
    StreamEncoder* encoder = stream == 0 ? rt.main_stream_encoder : rt.sub_stream_encoder;
    if (encoder && encoder->request_key_frame)
      result = encoder->request_key_frame(encoder->state);
  });
  return result;
}

void channel_record_calendar(void* user, int year, int month, int32_t days[31]) {
  // With no recorder or no month_days, the days array stays as the caller gave it.
  if (!days) return;
  with_objects(user, [&](ChannelRuntime& rt) {
    if (Recorder* r = rt.recorder; r && r->month_days) r->month_days(r->state, year, month, days);
  });
}

uintptr_t channel_playback_open(void* user, const int32_t window[5], int stream, int audio) {
  if (!window) return 0;
  // Zeroed whole, so fields not set from window are 0. window holds year, month, day, start and
  // end in milliseconds.
  PlaybackTimeRequest request;
  std::memset(&request, 0, sizeof(request));
  request.year = window[0];
  request.month = window[1];
  request.day = window[2];
  request.start_ms = uint32_t(window[3]);
  request.end_ms = uint32_t(window[4]);
  PlaybackHandle* handle = nullptr;
  with_objects(user, [&](ChannelRuntime& rt) {
    if (Recorder* r = rt.recorder; r && r->open_by_time)
      handle = r->open_by_time(r->state, &request, stream, audio);
  });
  // 0 when the channel, the recorder or its open_by_time is missing, or it opened nothing.
  return reinterpret_cast<uintptr_t>(handle);
}

void channel_device_control(void* user, uint16_t code, uint16_t value) {
  with_objects(user, [&](ChannelRuntime& rt) {
    if (CameraCapture* c = rt.camera_capture; c && c->device_control)
      c->device_control(c->state, code, value);
  });
}

void channel_set_items(void* user, ConfigItem* items, int count) {
  const int channel = channel_of(user);
  if (channel < 0) return;
  // Items are applied in order, so a later item with the same key wins; a null items array runs no
  // step.
  for (int i = 0; items && i < count; ++i) {
    const ConfigItem& item = items[i];
    if (key_is(item, kKeyDirection))
      set_direction(channel, item);
    else if (key_is(item, kKeyAlarm))
      set_alarm(channel, item);
    else if (key_is(item, kKeyRecord))
      set_record(channel, item);
    else if (key_is(item, kKeyPassword))
      set_password(item);
    else if (key_is(item, kKeyCameraName))
      set_camera_name(channel, item);
  }
  // Saved after the loop whether or not any item matched; only an unknown channel skips the save.
  camera_record_save(channel, &camera_table[channel]);
}

void channel_get_items(void* user, ConfigItem* items, int count) {
  if (!items) return;
  with_objects(user, [&](ChannelRuntime& rt) {
    // Each item is looked up on its own; unknown keys are left unchanged.
    for (int i = 0; i < count; ++i) get_item(rt, items[i]);
  });
}

PinewellHandle channel_snapshot_list_open(void* user, uint32_t start_time, uint32_t end_time) {
  SnapshotList* list = nullptr;
  with_objects(user, [&](ChannelRuntime& rt) {
    if (MotionDetector* m = rt.motion_detector; m && m->open_snapshot_list)
      list = m->open_snapshot_list(m->state, start_time, end_time);
  });
  // Null when the detector or its list function is missing.
  return list;
}

void channel_snapshot_calendar(void* user, int year, int month, int32_t days[31]) {
  if (!days) return;
  with_objects(user, [&](ChannelRuntime& rt) {
    if (MotionDetector* m = rt.motion_detector; m && m->month_calendar)
      m->month_calendar(m->state, year, month, days);
  });
}

// ---- handle-level callbacks -------------------------------------------------

PinewellHandle channel_playback_spans(PinewellHandle playback) {
  return playback_get_spans(static_cast<PlaybackHandle*>(playback));
}

int channel_playback_set_audio(PinewellHandle playback, int on) {
  return playback_set_audio(static_cast<PlaybackHandle*>(playback), on);
}

int channel_playback_set_stream(PinewellHandle playback, int stream) {
  return playback_set_stream(static_cast<PlaybackHandle*>(playback), stream);
}

int channel_playback_seek(PinewellHandle playback, uint32_t time_ms) {
  return playback_seek(static_cast<PlaybackHandle*>(playback), time_ms);
}

int channel_playback_read(PinewellHandle playback, uint8_t* buffer, int32_t* frame_type,
                          uint32_t* time_ms) {
  // The buffer is always read up to PINEWELL_PLAYBACK_FRAME_CAPACITY, so the caller's buffer must
  // hold that many bytes.
  return playback_read_frame(static_cast<PlaybackHandle*>(playback), buffer,
                             PINEWELL_PLAYBACK_FRAME_CAPACITY, frame_type, time_ms);
}

int channel_playback_close(PinewellHandle playback) {
  return playback_close(static_cast<PlaybackHandle*>(playback));
}

int channel_snapshot_count(PinewellHandle list) {
  return snapshot_list_count(static_cast<const SnapshotList*>(list));
}

int channel_snapshot_time(PinewellHandle list, int index, uint32_t* time) {
  return snapshot_list_time(static_cast<const SnapshotList*>(list), index, time);
}

int channel_snapshot_read(PinewellHandle list, int index, uint8_t* buffer, uint32_t* size,
                          int kind) {
  return snapshot_list_read(static_cast<const SnapshotList*>(list), index, buffer, size, kind);
}

int channel_snapshot_list_close(PinewellHandle list) {
  // Always reports 0, whatever the close did.
  snapshot_list_close(static_cast<SnapshotList*>(list));
  return 0;
}

// ---- text -------------------------------------------------------------------

bool ansi_to_utf8(char* destination, size_t capacity, const char* source, size_t length) {
  // Without a destination nothing is written; a null source clears it as empty.
  if (!destination) return false;
  if (!source) return conversion_failed(destination, capacity);
  return write_converted(destination, capacity,
                         platform::gbk_to_utf8(std::string_view(source, length)));
}

bool utf8_to_ansi(char* destination, size_t capacity, const char* source, size_t length) {
  if (!destination) return false;
  // Invalid UTF-8 is rejected before conversion, so utf8_to_gbk only sees well-formed text.
  if (!source || !valid_utf8(source, length)) return conversion_failed(destination, capacity);
  return write_converted(destination, capacity,
                         platform::utf8_to_gbk(std::string_view(source, length)));
}

bool valid_utf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    const int n = utf8_sequence_length(bytes[i]);
    // A sequence that runs past length is rejected, so bytes[i + k] and bytes[i + 1] below stay
    // inside the text.
    if (n == 0 || i + n > length) return false;
    for (int k = 1; k < n; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    if (bytes[i] == 0xE0 && bytes[i + 1] < 0xA0) return false;
    if (bytes[i] == 0xED && bytes[i + 1] > 0x9F) return false;
    if (bytes[i] == 0xF0 && bytes[i + 1] < 0x90) return false;
    if (bytes[i] == 0xF4 && bytes[i + 1] > 0x8F) return false;
    i += size_t(n);
  }
  return true;
}

size_t gbk_prefix_length(const char* text, size_t length, size_t limit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t end = std::min(length, limit);
  size_t i = 0;
  while (i < end) {
    // Lead bytes 81..FE count as the first of a two-byte pair, others as one byte; the trail byte
    // is not checked.
    const size_t n = bytes[i] >= 0x81 && bytes[i] <= 0xFE ? 2 : 1;
    // A pair that would cross end stops the count, so it is never split. "A" plus two pairs (5
    // bytes) with limit 3 gives 3; "AB" plus a pair with limit 3 gives 2.
    if (i + n > end) break;
    i += n;
  }
  return i;
}

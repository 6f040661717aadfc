// A channel's snapshot folder and what remote viewers ask of it: how many
// files it holds, the removal of the oldest snapshot, the days of a month
// that have snapshots, and the list of snapshots between two times with the
// files themselves.
//
// The folder is "<snapshot root>/ch<channel>/". Each snapshot is a picture
// named by its local date and time, "YYYYMMDD_HHMMSS.jpg" (19 characters),
// with its thumbnail "YYYYMMDD_HHMMSS_thumbnail.jpg" beside it, so name
// order is time order.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/clock.h"

constexpr int kSnapshotListCapacity = 1024;
constexpr int kSnapshotStampLength = 15;        // "YYYYMMDD_HHMMSS"
constexpr int kSnapshotPictureNameLength = 19;  // the stamp and ".jpg"

enum SnapshotKind : int { kSnapshotPicture = 0, kSnapshotThumbnail = 1 };

struct SnapshotDate {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t ms_of_day;
};

struct SnapshotEntry {
  int32_t channel;
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t size;  // bytes of the picture
  char name[64];
};
static_assert(sizeof(SnapshotEntry) == 96);

// Made by snapshot_list_open; the remote-access library holds it until it
// passes it back to snapshot_list_close.
struct SnapshotList {
  char folder[1024];
  int32_t channel;
  SnapshotDate start;
  SnapshotDate end;
  SnapshotEntry entries[kSnapshotListCapacity];
  int32_t capacity;
  int32_t count;
};

// "YYYYMMDD_HHMMSS" of a local time. `out` has kSnapshotStampLength + 1 bytes.
void snapshot_stamp_of(const platform::LocalTime& time, char* out);
// "<snapshot root>/ch<channel>/".
std::string snapshot_folder_of(const char* snapshot_root, int channel);
// The thumbnail beside a picture: its path without the last 4 characters
// (".jpg") followed by "_thumbnail.jpg".
std::string thumbnail_path_of(const std::string& picture_path);

// Files (not folders) in the channel's folder, pictures and thumbnails
// alike; 0 when it cannot be listed.
int QueryMDFileNum(const char* snapshot_root, int channel);
// Deletes the first file of the channel's folder in name order (the oldest
// picture) and its thumbnail. 0, or -1 when the folder has no file.
int RemoveTheOldestMDFile(const char* snapshot_root, int channel);

// Sets days[d - 1] to 1 for every day d of the month that has a file of the
// channel, the others to 0; -1 for a null root or array.
int snapshot_month_calendar(const char* snapshot_root, int channel, int year, int month,
                            int32_t days[31]);
// The channel's pictures whose local times lie between the two times
// (seconds since 1970, both ends included), oldest first, at most
// kSnapshotListCapacity of them; null when memory runs out.
SnapshotList* snapshot_list_open(const char* snapshot_root, int channel, uint32_t start_time,
                                 uint32_t end_time);
int snapshot_list_count(const SnapshotList* list);
// The entry's local time as seconds since 1970. -1 for a null list or
// output or an index outside 0..count-1.
int snapshot_list_time(const SnapshotList* list, int index, uint32_t* time);
// Reads the entry's picture (kind 0) or thumbnail (kind 1) into `buffer`,
// whose room *size gives; *size becomes the file's length. -1 with *size 0
// for bad arguments, a missing or unreadable file, or one longer than the
// room.
int snapshot_list_read(const SnapshotList* list, int index, uint8_t* buffer, uint32_t* size,
                       int kind);
int snapshot_list_close(SnapshotList* list);

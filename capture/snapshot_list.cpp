/*
 * Lists, reads and prunes motion snapshots kept as root/chN/YYYYMMDD_HHMMSS.jpg, each with a
 * _thumbnail.jpg beside it. Every stamp is made of fixed-width digits, so comparing names as
 * strings orders them by time. Both the month calendar and snapshot_list_open pick files by
 * comparing names with stamps built for the ends of the range. snapshot_list_open fills one
 * allocation with parsed entries; count, time and read index into it, and close frees it.
 */
#include "capture/snapshot_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/base/files.h"

namespace {

constexpr char kThumbnailSuffix[] = "_thumbnail.jpg";

// Directories are dropped; every other file counts, thumbnails included.
std::vector<platform::DirEntry> files_in(const std::string& folder) {
  std::vector<platform::DirEntry> files;
  for (platform::DirEntry& e : platform::list_directory(folder))
    if (!e.is_dir) files.push_back(std::move(e));
  return files;
}

// A file that is not there is passed over without a word.
void delete_snapshot_file(const std::string& path) {
  // Success and failure are only printed; the caller gets no result.
  if (!PathFileExistsA(path.c_str())) return;
  if (DeleteFileA(path.c_str()))
    std::printf("unlink file is %s OK!\n", path.c_str());
  else
    std::printf("unlink file  %s  error !\n", path.c_str());
}

void stamp_of(int year, int month, int day, int hour, int minute, int second, char* out) {
  // The modulo cuts each field to its width so the stamp keeps its fixed length: hour 7 writes 07,
  // and year 12345 writes 2345.
  std::snprintf(out, kSnapshotStampLength + 1, "%04u%02u%02u_%02u%02u%02u", unsigned(year) % 10000,
                unsigned(month) % 100, unsigned(day) % 100, unsigned(hour) % 100,
                unsigned(minute) % 100, unsigned(second) % 100);
}

SnapshotDate snapshot_date_of(uint32_t seconds) {
  platform::LocalTime t = platform::local_time_at(int64_t(seconds) * 1000);
  return SnapshotDate{t.year, t.month, t.day, int32_t(t.ms_of_day())};
}

std::string picture_name_of(uint32_t seconds) {
  char stamp[kSnapshotStampLength + 1];
  // This is the name a picture taken at that second would have, used as a string bound for the
  // range.
  snapshot_stamp_of(platform::local_time_at(int64_t(seconds) * 1000), stamp);
  return std::string(stamp) + ".jpg";
}

int two_digits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

// Fills the entry's date and time from a picture name; false for a name
// that is not "YYYYMMDD_HHMMSS.jpg".
bool parse_picture_name(const std::string& name, SnapshotEntry* entry) {
  // The exact length and the .jpg ending are checked first, so thumbnail names and other files are
  // rejected before sscanf runs.
  if (name.size() != size_t(kSnapshotPictureNameLength) ||
      name.compare(kSnapshotStampLength, std::string::npos, ".jpg") != 0)
    return false;
  char date[9], time[7];
  // The %[0-9] sets, together with the length checks, require exactly eight date digits and six
  // time digits.
  if (std::sscanf(name.c_str(), "%8[0-9]_%6[0-9].jpg", date, time) != 2 ||
      std::strlen(date) != 8 || std::strlen(time) != 6)
    return false;
  std::printf("date:%s, time:%s\n", date, time);
  entry->year = two_digits(date) * 100 + two_digits(date + 2);
  entry->month = two_digits(date + 4);
  entry->day = two_digits(date + 6);
  entry->hour = two_digits(time);
  entry->minute = two_digits(time + 2);
  entry->second = two_digits(time + 4);
  return true;
}

bool valid_entry(const SnapshotList* list, int index) {
  return list && index >= 0 && index < list->count;
}

}  // namespace

void snapshot_stamp_of(const platform::LocalTime& time, char* out) {
  stamp_of(time.year, time.month, time.day, time.hour, time.minute, time.second, out);
}

std::string snapshot_folder_of(const char* snapshot_root, int channel) {
  // A null root acts as empty; root "snaps" with channel 3 gives "snaps/ch3/".
  return std::string(snapshot_root ? snapshot_root : "") + "/ch" + std::to_string(channel) + "/";
}

std::string thumbnail_path_of(const std::string& picture_path) {
  size_t stem = picture_path.size() >= 4 ? picture_path.size() - 4 : 0;
  return picture_path.substr(0, stem) + kThumbnailSuffix;
}

int QueryMDFileNum(const char* snapshot_root, int channel) {
  int count = int(files_in(snapshot_folder_of(snapshot_root, channel)).size());
  std::printf("QueryMDFileNum fileNum :%d!\n", count);
  return count;
}

int RemoveTheOldestMDFile(const char* snapshot_root, int channel) {
  std::string folder = snapshot_folder_of(snapshot_root, channel);
  std::vector<platform::DirEntry> files = files_in(folder);
  if (files.empty()) return -1;
  // The first entry in the listing's order is taken as the oldest; 0 is answered even when a
  // delete fails.
  std::string oldest = folder + files.front().name;
  delete_snapshot_file(oldest);
  delete_snapshot_file(thumbnail_path_of(oldest));
  return 0;
}

int snapshot_month_calendar(const char* snapshot_root, int channel, int year, int month,
                            int32_t days[31]) {
  if (!snapshot_root || !days) {
    std::printf("parameter is error !!!\n");
    return -1;
  }
  std::memset(days, 0, 31 * sizeof(int32_t));
  char first[kSnapshotStampLength + 1], last[kSnapshotStampLength + 1];
  // The bounds run from day 1 00:00:00 to day 31 23:59:59; in shorter months, day 31 simply sorts
  // after every real day.
  stamp_of(year, month, 1, 0, 0, 0, first);
  stamp_of(year, month, 31, 23, 59, 59, last);
  for (const platform::DirEntry& e : files_in(snapshot_folder_of(snapshot_root, channel))) {
    // Stamps compared without what follows them, so that the month's last
    // second counts too.
    const char* name = e.name.c_str();
    if (std::strncmp(name, first, kSnapshotStampLength) < 0 ||
        std::strncmp(name, last, kSnapshotStampLength) > 0)
      continue;
    for (int d = 1; d <= 31; ++d) {
      char date[kSnapshotStampLength + 1];
      stamp_of(year, month, d, 0, 0, 0, date);
      // The first eight characters, the date, pick the day; a file matches at most one d.
      if (std::strncmp(name, date, 8) == 0) days[d - 1] = 1;
    }
  }
  return 0;
}

SnapshotList* snapshot_list_open(const char* snapshot_root, int channel, uint32_t start_time,
                                 uint32_t end_time) {
  auto* list = static_cast<SnapshotList*>(std::calloc(1, sizeof(SnapshotList)));
  if (!list) return nullptr;
  std::string folder = snapshot_folder_of(snapshot_root, channel);
  std::snprintf(list->folder, sizeof(list->folder), "%s", folder.c_str());
  list->channel = channel;
  list->start = snapshot_date_of(start_time);
  list->end = snapshot_date_of(end_time);
  list->capacity = kSnapshotListCapacity;
  // The list is still returned with its range set, but count stays 0.
  if (folder.size() >= sizeof(list->folder)) return list;  // cannot name its files: empty

  const std::string first = picture_name_of(start_time), last = picture_name_of(end_time);
  for (const platform::DirEntry& e : files_in(folder)) {
    // Whole names are compared, so a thumbnail sorts after its own picture name. A name that
    // passes the range but fails the parse takes no slot, since count only grows on success.
    if (e.name < first || e.name > last) continue;
    std::printf("scan file name is %s \n", e.name.c_str());
    // Scanning stops once capacity entries are filled; later matches are left out.
    if (list->count >= list->capacity) break;
    SnapshotEntry& entry = list->entries[list->count];
    if (!parse_picture_name(e.name, &entry)) continue;
    entry.channel = channel;
    entry.size = int32_t(e.size);
    std::snprintf(entry.name, sizeof(entry.name), "%s", e.name.c_str());
    ++list->count;
  }
  return list;
}

int snapshot_list_count(const SnapshotList* list) { return list ? list->count : 0; }

int snapshot_list_time(const SnapshotList* list, int index, uint32_t* time) {
  if (!time || !valid_entry(list, index)) return -1;
  const SnapshotEntry& e = list->entries[index];
  std::tm local{};
  local.tm_year = e.year - 1900;
  local.tm_mon = e.month - 1;
  local.tm_mday = e.day;
  local.tm_hour = e.hour;
  local.tm_min = e.minute;
  local.tm_sec = e.second;
  // -1 lets mktime decide daylight saving for that local time.
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  if (seconds == std::time_t(-1)) return -1;
  *time = uint32_t(seconds);
  return 0;
}

int snapshot_list_read(const SnapshotList* list, int index, uint8_t* buffer, uint32_t* size,
                       int kind) {
  if (!size) return -1;
  // *size carries the buffer's room in and the bytes read out; it is zeroed first so that every
  // failure reports 0.
  const uint32_t room = *size;
  *size = 0;
  if (!buffer || !valid_entry(list, index)) return -1;
  std::string path = std::string(list->folder) + list->entries[index].name;
  if (kind == kSnapshotThumbnail)
    path = thumbnail_path_of(path);
  else if (kind != kSnapshotPicture)
    return -1;
  int64_t length = platform::file_size(path);
  // A file larger than the room, or one whose size cannot be read, is refused rather than cut.
  if (length < 0 || uint64_t(length) > room) return -1;
  FILE* file = platform::fopen_shared(path.c_str(), "rb");
  if (!file) return -1;
  size_t got = std::fread(buffer, 1, size_t(length), file);
  // Anything past the length read means the file grew meanwhile: not whole.
  bool whole = got == size_t(length) && std::fgetc(file) == EOF;
  std::fclose(file);
  if (!whole) return -1;
  *size = uint32_t(length);
  return 0;
}

int snapshot_list_close(SnapshotList* list) {
  // The entries live inside the list's single allocation, so one free releases everything.
  std::free(list);
  return 0;
}

// The configuration files: one system record "sys.conf" and one camera
// record "cam<N>.conf" per configured channel, in the folder "Tarnwick" of
// the user's documents folder. Each file is the raw image of its record:
// little-endian int32s, NUL-terminated GBK text in fixed arrays, all other
// bytes zero; no header, no version, only the size is checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)

// One of the four stream settings blocks. resolution is a ResolutionIndex,
// bitrate_level a BitrateLevel (see the stream encoder).
struct StreamSettings {
  int32_t resolution;
  int32_t fps;
  int32_t key_interval;   // seconds between key frames
  int32_t bitrate_level;
};

struct SchedulePeriod {
  uint32_t start_minute;  // minutes of the day, both ends inclusive;
  uint32_t end_minute;    // equal ends = an empty period
};

enum ScheduleMode : int32_t { kScheduleNever = 0, kScheduleAlways = 1, kScheduleByPeriods = 2 };

struct RecordSchedule {
  int32_t mode;             // ScheduleMode
  uint8_t day_flags[7];     // Sunday first; non-zero = the day takes part
  uint8_t pad;
  SchedulePeriod periods[4];
};

struct MotionConfig {
  int32_t mode;             // ScheduleMode, applied by the motion detector
  int32_t sensitivity;      // 0..4
  int32_t snapshot_interval;  // seconds
  uint8_t day_flags[7];
  uint8_t pad;
  SchedulePeriod periods[4];
};

enum CameraType : uint8_t { kCameraEmpty = 0, kCameraPc = 1, kCameraOnvif = 2, kCameraUrl = 3 };

struct PcCameraSource {      // type 1
  int32_t device_number;     // 1-based number of the video input device
  uint8_t pad[4];
  int32_t flip;
};

struct OnvifCameraSource {   // type 2
  char ip[32];
  int32_t port;
  char user[32];
  char password[32];
  int32_t flip;
};

struct UrlCameraSource {     // type 3
  char url[256];
  char user[32];
  char password[32];
  int32_t flip;
};

struct CameraRecord {
  uint8_t type;              // CameraType
  uint8_t pad[3];
  char name[128];
  union {
    PcCameraSource pc;
    OnvifCameraSource onvif;
    UrlCameraSource url;
    uint8_t raw[324];
  } source;
  StreamSettings main_stream;
  StreamSettings sub_stream;
  RecordSchedule record_schedule;
  MotionConfig motion;
};

struct SystemConfig {
  char root[512];            // recording root, '/'-separated
  int32_t quota_gb;
  char password[32];         // remote-access password
  char uid[32];              // DeviceUid
};

#pragma pack(pop)

static_assert(sizeof(StreamSettings) == 16);
static_assert(sizeof(RecordSchedule) == 44);
static_assert(offsetof(RecordSchedule, periods) == 12);
static_assert(sizeof(MotionConfig) == 52);
static_assert(offsetof(MotionConfig, day_flags) == 12);
static_assert(offsetof(MotionConfig, periods) == 20);
static_assert(sizeof(CameraRecord) == 584);
static_assert(offsetof(CameraRecord, name) == 4);
static_assert(offsetof(CameraRecord, source) == 132);
static_assert(offsetof(CameraRecord, source.pc.flip) == 140);
static_assert(offsetof(CameraRecord, source.onvif.port) == 164);
static_assert(offsetof(CameraRecord, source.onvif.user) == 168);
static_assert(offsetof(CameraRecord, source.onvif.password) == 200);
static_assert(offsetof(CameraRecord, source.onvif.flip) == 232);
static_assert(offsetof(CameraRecord, source.url.user) == 388);
static_assert(offsetof(CameraRecord, source.url.password) == 420);
static_assert(offsetof(CameraRecord, source.url.flip) == 452);
static_assert(offsetof(CameraRecord, main_stream) == 456);
static_assert(offsetof(CameraRecord, sub_stream) == 472);
static_assert(offsetof(CameraRecord, record_schedule) == 488);
static_assert(offsetof(CameraRecord, motion) == 532);
static_assert(sizeof(SystemConfig) == 580);
static_assert(offsetof(SystemConfig, quota_gb) == 512);
static_assert(offsetof(SystemConfig, password) == 516);
static_assert(offsetof(SystemConfig, uid) == 548);

constexpr int kMaxChannels = 16;
constexpr int kDefaultQuotaGb = 20;
// The recorders build "<root>/record/chl15/YYYY-MM-DD/HHMMSS.mda" and the
// motion detector "<root>/md/..." in 512-byte fields; a root of at most
// this many bytes (in the file system's UTF-8) leaves every one of them room.
constexpr size_t kMaxRootPathBytes = 450;

// Folder. `path` receives at least 1024 characters' room; the folder is
// created (private to the user, with the folders above it) when missing.
void config_folder_path(char* path);
// The same, for the start: false when the folder cannot be made, with the
// system's reason in `*reason`; nothing the program keeps could be kept.
bool config_folder_make(std::string* path, std::string* reason);

// System record.
int sysconf_defaults(SystemConfig* config);
void make_device_uid(char* uid);                 // out char[32]
void uid_from_mac(const uint8_t mac[6], char* uid);  // the pure derivation
// The record as the file holds it; the root is kept even when the
// recorders cannot use it (see sysconf_get_root).
int sysconf_load(SystemConfig* config);
int sysconf_save(const SystemConfig* config);
// Looked at once at start, before the record is first read:
// TARNWICK_DEFAULT_PASSWORD gives a new record its password, so one too
// long for it, or one set empty, ends the start (false, with one line; no
// record is written). Unset, the new record's password is random.
// One that differs from the stored password changes nothing, and one line
// says so and how the password is changed. No line holds a password.
bool sysconf_check_default_password();
// Why the recorders could not record below `root` (GBK text, as the record
// holds it): "empty", "not a full path", "too long" or "not a folder that
// can be made"; null when they can. Makes no folder.
const char* sysconf_root_problem(const char* root);
// The folder the recorders record in, as the file system names it: the
// record keeps GBK text, the folders on disk are named in UTF-8 (or, for a
// folder an earlier version made with the GBK bytes as its name, by those).
// When the stored root cannot take recordings (empty, relative, too long,
// or not a folder that exists or can be made: its disk not plugged in) it
// is the default root, with one line on standard output, for as long as
// the stored root stays; the record and the file keep the stored root.
// Room for 512; a root that does not fit is cut.
int sysconf_get_root(char* root);
// True while the default root stands in for a stored root that cannot be
// used.
bool sysconf_default_root_stands_in();
// Looks again at a stored root the default stands in for (its disk may have
// been plugged in meanwhile): true when the recorders can use it now, and
// the root in use is then the stored one (the caller hands it to them).
bool sysconf_take_up_stored_root();
// The stored root as the user reads it, in GBK: the record's text, or for
// a root an earlier version kept in UTF-8 (named on disk by that reading)
// its GBK form.
std::string sysconf_root_as_read(const char* root);
int sysconf_get_quota_gb(int32_t* quota_gb);
int sysconf_get_password(char* password);  // room for 32
int sysconf_get_uid(char* uid);            // room for 32
int sysconf_set_password(const char* password);

// Camera records.
int camera_record_defaults(CameraRecord* record);
int camera_record_load(int channel, CameraRecord* record);
int camera_record_save(int channel, const CameraRecord* record);
int camera_record_free_slot();
int camera_record_delete(int channel);

// Forgets the cached system record, so that the next getter loads it again.
// Only tests need it: the running program loads it once.
void sysconf_reset_cache_for_test();

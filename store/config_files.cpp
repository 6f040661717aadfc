#include "store/config_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/base/adapters.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/random_source.h"
#include "platform/base/settings.h"
#include "platform/base/text_codec.h"
#include "platform/base/win_types.h"

namespace {

constexpr const char* kFolderName = "Tarnwick";
constexpr const char* kSystemFile = "sys.conf";
constexpr size_t kFirstPasswordLength = 10;

// The cache of the system record. Its first load happens under the lock and
// is never retried; readers copy out under it, a save replaces it only once
// the file is written.
std::mutex cache_lock;
SystemConfig sysconf_cache;
bool sysconf_cache_loaded = false;

template <size_t N>
void terminate_text(char (&text)[N]) {
  text[N - 1] = '\0';
}

// A record read from disk may hold text without its terminating zero; the
// last byte of every text field is forced to NUL so that no reader runs off.
void terminate_texts(SystemConfig* c) {
  terminate_text(c->root);
  terminate_text(c->password);
  terminate_text(c->uid);
}

void terminate_texts(CameraRecord* r) {
  terminate_text(r->name);
  switch (r->type) {
    case kCameraOnvif:
      terminate_text(r->source.onvif.ip);
      terminate_text(r->source.onvif.user);
      terminate_text(r->source.onvif.password);
      break;
    case kCameraUrl:
      terminate_text(r->source.url.url);
      terminate_text(r->source.url.user);
      terminate_text(r->source.url.password);
      break;
    default:
      break;
  }
}

std::string file_in_config_folder(const char* name) {
  char folder[1024];
  config_folder_path(folder);
  return std::string(folder) + "/" + name;
}

std::string camera_file_path(int channel) {
  char folder[1024];
  config_folder_path(folder);
  char path[1100];
  snprintf(path, sizeof path, "%s/cam%d.conf", folder, channel);
  return path;
}

// A crash or a full disk during a save leaves the old file whole, never a
// short one that the next start would replace with defaults.
int write_whole_file(const std::string& path, const void* data, size_t size) {
  return platform::replace_file(path.c_str(), data, size) ? 0 : -1;
}

int read_whole_file(const std::string& path, void* data, size_t size) {
  FILE* f = platform::fopen_shared(path.c_str(), "rb");
  if (!f) return -1;
  size_t got = fread(data, 1, size, f);
  fclose(f);
  return got == size ? 0 : -1;
}

void delete_with_message(const std::string& path) {
  if (DeleteFileA(path.c_str()))
    printf("unlink file is %s OK!\n", path.c_str());
  else
    printf("unlink file  %s  error !\n", path.c_str());
}

void copy_text(char* out, size_t room, const char* text) {
  snprintf(out, room, "%s", text);
}

// A file made while no adapter answered holds an empty identifier, and the
// device would stay without one for good: as soon as an adapter answers,
// the identifier is derived and saved. A failed save keeps it for this run.
void derive_missing_uid(const std::string& path, SystemConfig* config) {
  if (config->uid[0] != '\0') return;
  char uid[sizeof config->uid] = "";
  make_device_uid(uid);
  if (uid[0] == '\0') return;
  std::memcpy(config->uid, uid, sizeof uid);
  if (write_whole_file(path, config, sizeof *config) != 0)
    printf("device identifier %s not saved to %s\n", uid, path.c_str());
}

// A new installation must not share its remote-access password with every
// other one: the password it starts with is TARNWICK_DEFAULT_PASSWORD (for
// headless use) or else drawn from the system's random source. The user
// sees it only by setting one of their own. Without a random source the
// field stays empty and a line says so (never the password itself).
void fill_first_password(char (&password)[32]) {
  std::string chosen = platform::env_setting("TARNWICK_DEFAULT_PASSWORD", "");
  if (chosen.size() >= sizeof password) {
    // Cut, it would no longer be the password the user meant.
    printf("TARNWICK_DEFAULT_PASSWORD is longer than %zu bytes: a random password is used\n",
           sizeof password - 1);
  } else if (!chosen.empty()) {
    copy_text(password, sizeof password, chosen.c_str());
    return;
  }
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kAlphabetSize = sizeof kAlphabet - 1;
  // 248 is the largest multiple of 62 below 256: bytes from 248 up are
  // dropped, so every character is equally likely.
  constexpr uint8_t kUnbiasedLimit = uint8_t(256 / kAlphabetSize * kAlphabetSize);
  size_t length = 0;
  while (length < kFirstPasswordLength) {
    uint8_t bytes[32];
    if (!platform::fill_random(bytes, sizeof bytes)) {
      std::memset(password, 0, sizeof password);
      printf("no random source: the remote-access password is left empty\n");
      return;
    }
    for (uint8_t b : bytes)
      if (b < kUnbiasedLimit && length < kFirstPasswordLength) password[length++] = kAlphabet[b % kAlphabetSize];
  }
  password[length] = '\0';
}

// The configuration folder, which is the default recording root, as the
// record holds it (GBK).
void default_root(char (&root)[sizeof(SystemConfig::root)]) {
  char folder[1024];
  config_folder_path(folder);
  std::memset(root, 0, sizeof root);
  copy_text(root, sizeof root, platform::utf8_to_gbk(folder).c_str());
}

// The record's root (GBK) as the file system names it (UTF-8). GBK trail
// bytes may be 0x5C: separators are turned only once the text is UTF-8.
std::string root_on_disk(const char* root) { return platform::to_native_path(platform::gbk_to_utf8(root)); }

// True when `path` is a folder the user can write in, or the first part of
// it that exists is one, so that the recorders can make the rest. Nothing
// is made here.
bool folder_exists_or_can_be_made(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path part = fs::path(path).lexically_normal();
  if (!part.has_filename()) part = part.parent_path();  // "/a/b/" is "/a/b"
  for (;;) {
    std::error_code error;
    fs::file_status status = fs::status(part, error);
    if (fs::exists(status)) return fs::is_directory(status) && access(part.c_str(), W_OK | X_OK) == 0;
    if (part == part.parent_path()) return false;
    part = part.parent_path();
  }
}

}  // namespace

namespace {

bool is_folder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool is_plain_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Earlier versions stored a root chosen in the folder browser as the file
// system gave it, in UTF-8. Such a root (UTF-8 that is not plain ASCII,
// naming a folder that exists while its GBK reading names none) is that
// folder: it is taken in GBK, so that its recordings stay where they are.
void adopt_utf8_root_of_earlier_versions(SystemConfig* config) {
  const std::string stored = config->root;
  if (is_plain_ascii(stored)) return;
  std::string gbk;
  if (!platform::utf8_to_gbk_exact(stored, &gbk) || gbk.size() >= sizeof config->root) return;
  if (!is_folder(platform::to_native_path(stored)) || is_folder(root_on_disk(config->root))) return;
  std::memset(config->root, 0, sizeof config->root);
  std::memcpy(config->root, gbk.data(), gbk.size());
}

// A root an earlier version stored in UTF-8 (text that is not plain ASCII,
// reads as UTF-8 GBK can hold, and names no folder by its GBK reading nor
// by its own bytes) is taken by the name it reads as, never by the garbled
// name of its GBK reading.
bool kept_in_utf8_by_earlier_version(const std::string& stored) {
  if (is_plain_ascii(stored) || is_folder(root_on_disk(stored.c_str())) || is_folder(stored)) return false;
  std::string unused;
  return platform::utf8_to_gbk_exact(stored, &unused);
}

// The folder the stored root names on disk. It is normally the root's
// UTF-8 reading. Earlier versions made the folder of a GBK root with the
// record's own bytes as its name: when only that folder exists, it is the
// one that holds the recordings; when both exist, its recordings are no
// longer listed, and a line says so.
std::string stored_root_on_disk(const char* root) {
  const std::string stored = root;
  const std::string utf8_reading = root_on_disk(root);
  if (is_plain_ascii(stored)) return utf8_reading;
  if (is_folder(utf8_reading)) {
    if (is_folder(stored))
      printf("recording root \"%s\": recording in this folder; the folder an earlier version named with the GBK "
             "bytes of this name (file managers show it garbled) is not used, and its recordings are not listed\n",
             utf8_reading.c_str());
    return utf8_reading;
  }
  if (is_folder(stored)) {
    printf("recording root \"%s\": recording in the folder an earlier version named with its GBK bytes\n",
           utf8_reading.c_str());
    return stored;
  }
  if (kept_in_utf8_by_earlier_version(stored)) return platform::to_native_path(stored);
  return utf8_reading;
}

const char* disk_root_problem(const std::string& path) {
  if (path.empty()) return "empty";
  if (path[0] != '/') return "not a full path";
  if (path.size() > kMaxRootPathBytes) return "too long";
  if (!folder_exists_or_can_be_made(path)) return "not a folder that can be made";
  return nullptr;
}

// Where the recorders record for the stored root: its folder on disk, or,
// when they cannot use it (its disk not plugged in, say), the default root
// for as long as this run lasts, with one line that says why. The record
// keeps the stored root either way.
struct RecordingFolder {
  std::string path;  // UTF-8, as the file system names it
  bool is_stand_in = false;
};

RecordingFolder recording_folder_for(const char* root) {
  const std::string path = root[0] ? stored_root_on_disk(root) : std::string();
  const char* reason = disk_root_problem(path);
  if (!reason) return {path, false};
  char fallback[sizeof(SystemConfig::root)];
  default_root(fallback);
  RecordingFolder stand_in{root_on_disk(fallback), true};
  printf("recording root \"%s\" is %s: recording below %s instead\n",
         platform::gbk_to_utf8(sysconf_root_as_read(root)).c_str(), reason, stand_in.path.c_str());
  return stand_in;
}

// Found with the cache's first load, again when a save changes the root.
RecordingFolder recording_folder;

}  // namespace

std::string sysconf_root_as_read(const char* root) {
  if (!root || !kept_in_utf8_by_earlier_version(root)) return root ? root : "";
  return platform::utf8_to_gbk(root);
}

const char* sysconf_root_problem(const char* root) {
  if (!root || root[0] == '\0') return "empty";
  return disk_root_problem(root_on_disk(root));
}

namespace {

// Runs under cache_lock.
void load_cache_once() {
  if (sysconf_cache_loaded) return;
  std::memset(&sysconf_cache, 0, sizeof sysconf_cache);
  sysconf_load(&sysconf_cache);
  recording_folder = recording_folder_for(sysconf_cache.root);
  sysconf_cache_loaded = true;
}

// The folders above it (a service account's home that was never made) are
// made as any folder is; the configuration folder itself is private to the
// user, since its files hold passwords.
bool make_config_folder(const char* path, std::string* reason) {
  if (PathIsDirectoryA(path)) return true;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (!error) {
    if (CreateDirectoryA(path, nullptr)) return true;
    error.assign(errno, std::generic_category());
    if (PathIsDirectoryA(path)) return true;  // made meanwhile by another start
  }
  if (reason) *reason = error.message();
  return false;
}

void find_config_folder(char* path) {
  char docs[1024] = "";
  // No documents folder: the folder goes below $HOME, never to the root.
  if (!SHGetSpecialFolderPathA(nullptr, docs, CSIDL_PERSONAL, 0)) docs[0] = '\0';
  std::string base = platform::to_native_path(docs);
  if (base.empty()) base = platform::env_setting("HOME", ".");
  snprintf(path, 1024, "%s/%s", base.c_str(), kFolderName);
}

}  // namespace

void config_folder_path(char* path) {
  find_config_folder(path);
  make_config_folder(path, nullptr);
}

bool config_folder_make(std::string* path, std::string* reason) {
  char folder[1024];
  find_config_folder(folder);
  if (path) *path = folder;
  return make_config_folder(folder, reason);
}

void uid_from_mac(const uint8_t mac[6], char* uid) {
  // The byte values 'A'..'Z' are lowered as the C library's tolower does in
  // the "C" locale; nothing else changes.
  uint8_t b[6];
  for (int i = 0; i < 6; ++i) b[i] = (mac[i] >= 0x41 && mac[i] <= 0x5A) ? mac[i] + 0x20 : mac[i];
  snprintf(uid, 32, "P%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  size_t len = std::strlen(uid);
  for (size_t i = 1; i < len; ++i) {
    char& c = uid[i];
    if (c >= '0' && c <= '8') ++c;
    else if (c == '9') c = '0';
    else if (c >= 'b' && c <= 'z') --c;
    else if (c == 'a') c = 'z';
  }
  for (size_t i = 1; i + 1 < len; i += 2) std::swap(uid[i], uid[i + 1]);
}

void make_device_uid(char* uid) {
  if (!uid) return;
  // The last adapter that answers wins; with none the text stays as it was.
  std::vector<platform::MacAddress> macs = platform::adapter_macs();
  if (!macs.empty()) uid_from_mac(macs.back().data(), uid);
}

int sysconf_defaults(SystemConfig* config) {
  if (!config) return -1;
  std::memset(config, 0, sizeof *config);
  default_root(config->root);
  config->quota_gb = kDefaultQuotaGb;
  fill_first_password(config->password);
  make_device_uid(config->uid);
  return 0;
}

int sysconf_load(SystemConfig* config) {
  if (!config) return -1;
  std::string path = file_in_config_folder(kSystemFile);
  int64_t length = platform::file_size(path);
  if (length != int64_t(sizeof(SystemConfig))) {
    // Missing or of the wrong size: replaced by defaults with a fresh uid.
    sysconf_defaults(config);
    if (write_whole_file(path, config, sizeof *config) != 0) return -1;
  }
  if (read_whole_file(path, config, sizeof *config) != 0) return -1;
  terminate_texts(config);
  derive_missing_uid(path, config);
  adopt_utf8_root_of_earlier_versions(config);
  return 0;
}

bool sysconf_check_default_password() {
  if (!platform::env_is_set("TARNWICK_DEFAULT_PASSWORD")) return true;
  const std::string chosen = platform::env_setting("TARNWICK_DEFAULT_PASSWORD", "");
  constexpr size_t kLongest = sizeof(SystemConfig::password) - 1;
  const std::string path = file_in_config_folder(kSystemFile);
  if (platform::file_size(path) != int64_t(sizeof(SystemConfig))) {
    // A random password in its place would be one nobody is shown, and
    // headless nobody could ever set another.
    if (!chosen.empty() && chosen.size() <= kLongest) return true;
    if (chosen.empty())
      printf("TARNWICK_DEFAULT_PASSWORD is set but empty: no configuration is made and this start ends; "
             "give a password of 1 to %zu bytes, or leave it unset for a random password\n",
             kLongest);
    else
      printf("TARNWICK_DEFAULT_PASSWORD is longer than %zu bytes: no configuration is made and this start ends; "
             "give at most %zu bytes, or leave it unset for a random password\n",
             kLongest, kLongest);
    return false;
  }
  if (chosen.empty()) return true;
  SystemConfig stored{};
  if (read_whole_file(path, &stored, sizeof stored) != 0) return true;
  terminate_texts(&stored);
  const bool same = chosen == stored.password;
  std::memset(&stored, 0, sizeof stored);
  if (same) return true;
  printf("TARNWICK_DEFAULT_PASSWORD differs from the remote-access password kept in %s, which stays: the variable "
         "counts only when a configuration is first made; to change the password, start once with a display and "
         "set it in %s, or remove %s to begin a new configuration\n",
         path.c_str(), reinterpret_cast<const char*>(u8"系统设置"), path.c_str());
  return true;
}

int sysconf_save(const SystemConfig* config) {
  if (!config) return -1;
  SystemConfig copy = *config;
  terminate_texts(&copy);
  std::lock_guard<std::mutex> guard(cache_lock);
  if (write_whole_file(file_in_config_folder(kSystemFile), &copy, sizeof copy) != 0) return -1;
  // A save that keeps the root (a new password) keeps the folder in use.
  const bool root_changed = std::memcmp(copy.root, sysconf_cache.root, sizeof copy.root) != 0;
  sysconf_cache = copy;
  if (sysconf_cache_loaded && root_changed) recording_folder = recording_folder_for(copy.root);
  return 0;
}

int sysconf_get_root(char* root) {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  if (root) copy_text(root, sizeof sysconf_cache.root, recording_folder.path.c_str());
  return 0;
}

bool sysconf_take_up_stored_root() {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  if (!recording_folder.is_stand_in || sysconf_cache.root[0] == '\0') return false;
  const std::string path = stored_root_on_disk(sysconf_cache.root);
  if (disk_root_problem(path)) return false;
  recording_folder = RecordingFolder{path, false};
  printf("recording root \"%s\" can be used again: recording there from the next key frame\n", path.c_str());
  return true;
}

bool sysconf_default_root_stands_in() {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  return recording_folder.is_stand_in;
}

int sysconf_get_quota_gb(int32_t* quota_gb) {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  if (quota_gb) *quota_gb = sysconf_cache.quota_gb;
  return 0;
}

int sysconf_get_password(char* password) {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  if (password) copy_text(password, sizeof sysconf_cache.password, sysconf_cache.password);
  return 0;
}

int sysconf_get_uid(char* uid) {
  std::lock_guard<std::mutex> guard(cache_lock);
  load_cache_once();
  if (uid) copy_text(uid, sizeof sysconf_cache.uid, sysconf_cache.uid);
  return 0;
}

int sysconf_set_password(const char* password) {
  // A password that does not fit its field with the terminating zero is
  // refused rather than cut.
  if (!password || std::strlen(password) >= sizeof(SystemConfig::password)) return -1;
  SystemConfig changed;
  {
    std::lock_guard<std::mutex> guard(cache_lock);
    load_cache_once();
    changed = sysconf_cache;
  }
  std::memset(changed.password, 0, sizeof changed.password);
  copy_text(changed.password, sizeof changed.password, password);
  return sysconf_save(&changed);
}

void sysconf_reset_cache_for_test() {
  std::lock_guard<std::mutex> guard(cache_lock);
  sysconf_cache_loaded = false;
  std::memset(&sysconf_cache, 0, sizeof sysconf_cache);
  recording_folder = RecordingFolder{};
}

int camera_record_defaults(CameraRecord* record) {
  if (!record) return -1;
  record->main_stream = StreamSettings{2, 15, 1, 3};
  record->sub_stream = StreamSettings{0, 10, 1, 1};
  std::memset(&record->record_schedule, 0, sizeof record->record_schedule);
  record->record_schedule.mode = kScheduleAlways;
  std::memset(&record->motion, 0, sizeof record->motion);
  record->motion.mode = kScheduleAlways;
  record->motion.sensitivity = 1;
  record->motion.snapshot_interval = 20;
  return 0;
}

int camera_record_load(int channel, CameraRecord* record) {
  if (!record) return -1;
  std::string path = camera_file_path(channel);
  int64_t length = platform::file_size(path);
  if (length < 0) return -1;
  if (length != int64_t(sizeof(CameraRecord))) {
    delete_with_message(path);
    return -1;
  }
  if (read_whole_file(path, record, sizeof *record) != 0) return -1;
  terminate_texts(record);
  return 0;
}

int camera_record_save(int channel, const CameraRecord* record) {
  if (!record) return -1;
  return write_whole_file(camera_file_path(channel), record, sizeof *record);
}

int camera_record_free_slot() {
  for (int channel = 0; channel < kMaxChannels; ++channel)
    if (!PathFileExistsA(camera_file_path(channel).c_str())) return channel;
  return kMaxChannels;
}

int camera_record_delete(int channel) {
  std::string path = camera_file_path(channel);
  if (PathFileExistsA(path.c_str())) delete_with_message(path);
  return 0;
}

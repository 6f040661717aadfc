#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/adapters.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"
#include "store/record_queries.h"
#include "tests/store/record_queries_fixture.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TARNWICK_DEFAULT_PASSWORD");
    platform::set_test_adapter_macs(std::vector<platform::MacAddress>{
        {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}});
    sysconf_reset_cache_for_test();
  }
  void TearDown() override {
    unsetenv("TARNWICK_DEFAULT_PASSWORD");
    platform::set_test_adapter_macs(std::nullopt);
    sysconf_reset_cache_for_test();
  }
  std::string folder() const { return home.path() + "/Tarnwick"; }
  std::string sys_path() const { return folder() + "/sys.conf"; }
  // Keeps `root` in a fresh sys.conf as the stored recording root and has
  // it read afresh, as at a start.
  void store_root(const std::string& root) {
    SystemConfig c;
    ASSERT_EQ(sysconf_defaults(&c), 0);
    std::memset(c.root, 0, sizeof c.root);
    std::snprintf(c.root, sizeof c.root, "%s", root.c_str());
    ASSERT_EQ(sysconf_save(&c), 0);
    sysconf_reset_cache_for_test();
  }

  TempHome home;
};

std::string uid_of(std::array<uint8_t, 6> mac) {
  char uid[32] = "";
  uid_from_mac(mac.data(), uid);
  return uid;
}

bool letters_and_digits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

TEST_F(ConfigFiles, FirstGetterCreatesFolderAndDefaultSystemFile) {
  setenv("TARNWICK_DEFAULT_PASSWORD", "first-pw", 1);
  char root[512];
  ASSERT_EQ(sysconf_get_root(root), 0);
  EXPECT_EQ(std::string(root), folder());
  EXPECT_EQ(fs::file_size(sys_path()), 580u);
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(sys_path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  int32_t quota = 0;
  sysconf_get_quota_gb(&quota);
  EXPECT_EQ(quota, 20);
  char password[32], uid[32];
  sysconf_get_password(password);
  sysconf_get_uid(uid);
  EXPECT_STREQ(password, "first-pw");
  EXPECT_STREQ(uid, "P11z2a3b4c7d6") << "the last adapter wins";
}

TEST_F(ConfigFiles, SystemFileIsByteExact) {
  SystemConfig c;
  ASSERT_EQ(sysconf_defaults(&c), 0);
  std::memset(c.root, 0, sizeof c.root);
  std::strcpy(c.root, "/r");
  std::memset(c.password, 0, sizeof c.password);
  std::strcpy(c.password, "pw");
  c.quota_gb = 0x01020304;
  ASSERT_EQ(sysconf_save(&c), 0);
  std::vector<uint8_t> expected(580, 0);
  auto put = [&](size_t off, const std::vector<uint8_t>& b) {
    std::copy(b.begin(), b.end(), expected.begin() + long(off));
  };
  put(0, from_hex("2f72"));
  put(512, from_hex("04030201"));
  put(516, from_hex("7077"));
  put(548, from_hex("50 31 31 7a 32 61 33 62 34 63 37 64 36"));  // "P11z2a3b4c7d6"
  EXPECT_EQ(read_file(sys_path()), expected);
}

// Every installation starts with a password of its own: the setting's, or
// one drawn at random when it is unset (or too long to be kept whole).
TEST_F(ConfigFiles, FirstPasswordIsTheSettingElseRandomPerInstallation) {
  struct Case { const char* setting; const char* expected; };  // expected null: random
  const Case cases[] = {{nullptr, nullptr},
                        {"", nullptr},
                        {"letmein", "letmein"},
                        {"0123456789012345678901234567890", "0123456789012345678901234567890"},
                        {"01234567890123456789012345678901", nullptr}};
  std::set<std::string> seen;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setting ? k.setting : "(unset)");
    if (k.setting) setenv("TARNWICK_DEFAULT_PASSWORD", k.setting, 1);
    else unsetenv("TARNWICK_DEFAULT_PASSWORD");
    // A first start: no sys.conf yet, nothing cached.
    fs::remove(sys_path());
    sysconf_reset_cache_for_test();
    char password[32] = {};
    ASSERT_EQ(sysconf_get_password(password), 0);
    SystemConfig on_disk;
    ASSERT_EQ(sysconf_load(&on_disk), 0);
    EXPECT_STREQ(on_disk.password, password) << "the file holds what the program uses";
    EXPECT_EQ(fs::file_size(sys_path()), 580u);
    if (k.expected) {
      EXPECT_STREQ(password, k.expected);
    } else {
      EXPECT_EQ(std::strlen(password), 10u);
      EXPECT_TRUE(letters_and_digits(password)) << password;
      EXPECT_TRUE(seen.insert(password).second) << "a second installation drew the same password";
    }
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ConfigFiles, SystemFileOfWrongSizeIsRewrittenWithDefaults) {
  struct Case { size_t size; bool rewritten; };
  for (Case k : {Case{579, true}, Case{581, true}, Case{580, false}, Case{0, true}}) {
    SCOPED_TRACE(k.size);
    setenv("TARNWICK_DEFAULT_PASSWORD", "first-pw", 1);
    char folder_path[1024];
    config_folder_path(folder_path);
    write_file(sys_path(), std::vector<uint8_t>(k.size, 'A'));
    SystemConfig c;
    ASSERT_EQ(sysconf_load(&c), 0);
    EXPECT_EQ(fs::file_size(sys_path()), 580u);
    if (k.rewritten) {
      EXPECT_STREQ(c.password, "first-pw");
      EXPECT_STREQ(c.uid, "P11z2a3b4c7d6");
      EXPECT_EQ(c.quota_gb, 20);
    } else {
      // Taken as it is, but no text field can run past its end; the
      // relative root "AAA..." is kept (the recorders use the default).
      EXPECT_EQ(c.quota_gb, 0x41414141);
      EXPECT_EQ(std::string(c.root), std::string(511, 'A'));
      EXPECT_EQ(std::strlen(c.password), 31u);
      EXPECT_EQ(std::strlen(c.uid), 31u);
    }
  }
}

// A save is killed at any moment, or its write fails: sys.conf is always
// one whole record, the old one or the new one, and no temporary file is
// left behind by a failure.
TEST_F(ConfigFiles, ASaveCutShortLeavesTheOldFileWhole) {
  SystemConfig old_record, new_record;
  sysconf_defaults(&old_record);
  std::strcpy(old_record.password, "old");
  new_record = old_record;
  std::memset(new_record.root, 'n', sizeof new_record.root - 1);
  std::strcpy(new_record.password, "new");
  ASSERT_EQ(sysconf_save(&old_record), 0);
  const std::vector<uint8_t> old_bytes = read_file(sys_path());
  ASSERT_EQ(sysconf_save(&new_record), 0);
  const std::vector<uint8_t> new_bytes = read_file(sys_path());
  ASSERT_EQ(sysconf_save(&old_record), 0);

  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) sysconf_save(i % 2 ? &old_record : &new_record);
    }
    usleep(useconds_t(500 + round * 1500));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<uint8_t> now = read_file(sys_path());
    ASSERT_TRUE(now == old_bytes || now == new_bytes) << "round " << round << ": "
                                                      << now.size() << " bytes";
  }
  // A killed save may leave its temporary file; it is never read.
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().filename() != "sys.conf") fs::remove(e.path());

  // A save whose write fails (a file-size limit stands in for a full disk).
  ASSERT_EQ(sysconf_save(&old_record), 0);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 100;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int saved = sysconf_save(&new_record);
  CameraRecord camera{};
  int camera_saved = camera_record_save(4, &camera);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(saved, -1) << "a failed save is no success";
  EXPECT_EQ(camera_saved, -1);
  EXPECT_EQ(read_file(sys_path()), old_bytes);
  EXPECT_FALSE(fs::exists(folder() + "/cam4.conf"));
  char password[32];
  sysconf_get_password(password);
  EXPECT_STREQ(password, "old") << "the cache keeps what the file holds";
  for (const auto& e : fs::directory_iterator(folder()))
    EXPECT_TRUE(e.path().filename() == "sys.conf") << e.path() << " left behind";
}

// A sys.conf made while no adapter answered has an empty identifier; the
// first load at which an adapter answers derives it and saves it.
TEST_F(ConfigFiles, AnEmptyDeviceIdentifierIsDerivedOnceAnAdapterAnswers) {
  platform::set_test_adapter_macs(std::vector<platform::MacAddress>{});
  SystemConfig c;
  ASSERT_EQ(sysconf_load(&c), 0);
  EXPECT_STREQ(c.uid, "");
  ASSERT_EQ(sysconf_load(&c), 0);
  EXPECT_STREQ(c.uid, "") << "still no adapter";

  platform::set_test_adapter_macs(std::vector<platform::MacAddress>{
      {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}});
  std::strcpy(c.password, "kept");
  ASSERT_EQ(sysconf_save(&c), 0);
  SystemConfig loaded;
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_STREQ(loaded.uid, "P11z2a3b4c7d6");
  EXPECT_STREQ(loaded.password, "kept") << "nothing else changes";
  std::vector<uint8_t> file = read_file(sys_path());
  ASSERT_EQ(file.size(), 580u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[548])), "P11z2a3b4c7d6");

  // An identifier once made is never made again, whatever adapter answers.
  platform::set_test_adapter_macs(std::vector<platform::MacAddress>{
      {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}});
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_STREQ(loaded.uid, "P11z2a3b4c7d6");
}

TEST_F(ConfigFiles, SetPasswordPersistsToFileAndCache) {
  ASSERT_EQ(sysconf_set_password("s3cret"), 0);
  char pw[32];
  sysconf_get_password(pw);
  EXPECT_STREQ(pw, "s3cret");
  SystemConfig on_disk;
  ASSERT_EQ(sysconf_load(&on_disk), 0);
  EXPECT_STREQ(on_disk.password, "s3cret");
  EXPECT_EQ(sysconf_set_password(std::string(32, 'x').c_str()), -1) << "does not fit";
  sysconf_get_password(pw);
  EXPECT_STREQ(pw, "s3cret");
}

TEST_F(ConfigFiles, FailedFirstLoadIsNotRetried) {
  // The configuration folder is a file: nothing can be created in it.
  write_file(folder(), {'x'});
  setenv("TARNWICK_DEFAULT_PASSWORD", "first-pw", 1);
  char pw[32] = "unchanged";
  EXPECT_EQ(sysconf_get_password(pw), 0);
  EXPECT_STREQ(pw, "first-pw") << "the defaults made before the write failed";
  fs::remove(folder());
  sysconf_get_password(pw);
  EXPECT_FALSE(fs::exists(sys_path())) << "the load is not tried again";
}

TEST_F(ConfigFiles, ConcurrentGettersNeverSeeHalfWrittenText) {
  SystemConfig a, b;
  sysconf_defaults(&a);
  sysconf_defaults(&b);
  // Two roots of 400 bytes that the recorders could use.
  const std::string root_a = home.path() + "/" + std::string(399 - home.path().size(), 'a');
  const std::string root_b = home.path() + "/" + std::string(399 - home.path().size(), 'b');
  std::memcpy(a.root, root_a.c_str(), root_a.size() + 1);
  std::memcpy(b.root, root_b.c_str(), root_b.size() + 1);
  sysconf_save(&a);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) sysconf_save(i % 2 ? &a : &b);
    stop = true;
  });
  int reads = 0;
  while (!stop) {
    char root[512];
    sysconf_get_root(root);
    ASSERT_TRUE(root == root_a || root == root_b) << root;
    ++reads;
  }
  writer.join();
  EXPECT_GT(reads, 0);
}

TEST_F(ConfigFiles, CameraRecordLayoutIsByteExact) {
  CameraRecord r;
  std::memset(&r, 0, sizeof r);
  r.type = kCameraOnvif;
  std::strcpy(r.name, "Door");
  std::strcpy(r.source.onvif.ip, "10.0.0.9");
  r.source.onvif.port = 80;
  std::strcpy(r.source.onvif.user, "admin");
  std::strcpy(r.source.onvif.password, "pw");
  r.source.onvif.flip = 1;
  camera_record_defaults(&r);
  ASSERT_EQ(camera_record_save(3, &r), 0);
  std::vector<uint8_t> expected(584, 0);
  auto put = [&](size_t off, const std::string& hex) {
    auto b = from_hex(hex);
    std::copy(b.begin(), b.end(), expected.begin() + long(off));
  };
  put(0, "02");
  put(4, "446f6f72");
  put(132, "31302e302e302e39");
  put(164, "50000000");
  put(168, "61646d696e");
  put(200, "7077");
  put(232, "01000000");
  put(456, "02000000 0f000000 01000000 03000000 00000000 0a000000 01000000 01000000");
  put(488, "01000000");
  put(532, "01000000 01000000 14000000");
  EXPECT_EQ(read_file(folder() + "/cam3.conf"), expected);
  CameraRecord back;
  ASSERT_EQ(camera_record_load(3, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST_F(ConfigFiles, CameraDefaultsLeaveTypeNameAndSourceAlone) {
  CameraRecord r;
  std::memset(&r, 0x5A, sizeof r);
  ASSERT_EQ(camera_record_defaults(&r), 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < 456; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
  EXPECT_EQ(r.record_schedule.mode, 1);
  EXPECT_EQ(r.record_schedule.day_flags[0], 0);
  EXPECT_EQ(r.record_schedule.periods[3].end_minute, 0u);
  EXPECT_EQ(r.motion.mode, 1);
  EXPECT_EQ(r.motion.sensitivity, 1);
  EXPECT_EQ(r.motion.snapshot_interval, 20);
  EXPECT_EQ(r.motion.periods[0].start_minute, 0u);
  EXPECT_EQ(camera_record_defaults(nullptr), -1);
}

TEST_F(ConfigFiles, CameraFileOfWrongSizeIsDeleted) {
  char folder_path[1024];
  config_folder_path(folder_path);
  std::string path = folder() + "/cam3.conf";
  write_file(path, std::vector<uint8_t>(583, 1));
  CameraRecord r;
  testing::internal::CaptureStdout();
  EXPECT_EQ(camera_record_load(3, &r), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "unlink file is " + path + " OK!\n");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(camera_record_load(4, &r), -1) << "missing";
}

TEST_F(ConfigFiles, GbkNamesRoundTrip) {
  CameraRecord r{};
  r.type = kCameraPc;
  std::strcpy(r.name, "客厅摄像头");
  camera_record_defaults(&r);
  ASSERT_EQ(camera_record_save(0, &r), 0);
  auto bytes = read_file(folder() + "/cam0.conf");
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 14),
            std::string("\xBF\xCD\xCC\xFC\xC9\xE3\xCF\xF1\xCD\xB7"));
  CameraRecord back;
  ASSERT_EQ(camera_record_load(0, &back), 0);
  EXPECT_STREQ(back.name, "客厅摄像头");
}

TEST_F(ConfigFiles, FreeSlotAndDelete) {
  CameraRecord r{};
  camera_record_defaults(&r);
  EXPECT_EQ(camera_record_free_slot(), 0);
  for (int ch : {0, 1, 3}) camera_record_save(ch, &r);
  EXPECT_EQ(camera_record_free_slot(), 2);
  for (int ch = 0; ch < 16; ++ch) camera_record_save(ch, &r);
  EXPECT_EQ(camera_record_free_slot(), 16);
  testing::internal::CaptureStdout();
  EXPECT_EQ(camera_record_delete(5), 0);
  EXPECT_EQ(camera_record_delete(5), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "unlink file is " + folder() + "/cam5.conf OK!\n") << "silent when absent";
  EXPECT_EQ(camera_record_free_slot(), 5);
}

TEST(DeviceUid, DerivedFromTheAdapterAddress) {
  EXPECT_EQ(uid_of({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "P11z2a3b4c7d6");
  // 0x41..0x5A are lowered first: 0x4D formats as "6d" and so equals 0x6D.
  EXPECT_EQ(uid_of({0x4D, 0, 0, 0, 0, 0}), uid_of({0x6D, 0, 0, 0, 0, 0}));
  EXPECT_NE(uid_of({0x5B, 0, 0, 0, 0, 0}), uid_of({0x7B, 0, 0, 0, 0, 0}));
  // '9' becomes '0' and 'a' becomes 'z' before the pairs swap.
  EXPECT_EQ(uid_of({0x99, 0xaa, 0, 0, 0, 0}), "P00zz11111111");
  std::string uid = uid_of({0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  EXPECT_EQ(uid.size(), 13u);
  EXPECT_EQ(uid[0], 'P');
}

TEST(DeviceUid, EmptyWithoutAdapters) {
  platform::set_test_adapter_macs(std::vector<platform::MacAddress>{});
  char uid[32] = "";
  make_device_uid(uid);
  EXPECT_STREQ(uid, "");
  platform::set_test_adapter_macs(std::nullopt);
}

// A root the recorders cannot use (its disk not plugged in, say) is kept
// in the record and the file; where the recorders ask for their folder,
// the default root (the configuration folder) stands in, with one line
// that says why. Looking makes nothing on disk.
TEST_F(ConfigFiles, AnUnusableRootIsKeptAndTheDefaultStandsInForTheRecorders) {
  write_file(home.path() + "/a file", {'x'});
  struct Case {
    const char* what;
    std::string root;
    const char* reason;  // null: the root is used
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"relative", "records", "not a full path"},
      {"a drive letter", "D:/records", "not a full path"},
      {"too long", home.path() + "/" + std::string(451 - home.path().size(), 'r'), "too long"},
      {"a file", home.path() + "/a file", "not a folder that can be made"},
      {"below a file", home.path() + "/a file/records", "not a folder that can be made"},
      {"a folder still to be made", home.path() + "/new/deep", nullptr},
      {"the home folder itself, with a slash", home.path() + "/", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SystemConfig c;
    ASSERT_EQ(sysconf_defaults(&c), 0);
    std::memset(c.root, 0, sizeof c.root);
    std::snprintf(c.root, sizeof c.root, "%s", k.root.c_str());
    ASSERT_EQ(sysconf_save(&c), 0);
    const std::vector<uint8_t> saved = read_file(sys_path());
    sysconf_reset_cache_for_test();
    testing::internal::CaptureStdout();
    SystemConfig loaded;
    ASSERT_EQ(sysconf_load(&loaded), 0);
    char root[512] = {};
    sysconf_get_root(root);
    const bool stands_in = sysconf_default_root_stands_in();
    ASSERT_EQ(sysconf_set_password("changed"), 0);
    sysconf_get_root(root);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(loaded.root), k.root) << "the record keeps the stored root";
    std::vector<uint8_t> expected = saved;
    std::memset(expected.data() + offsetof(SystemConfig, password), 0, sizeof c.password);
    std::memcpy(expected.data() + offsetof(SystemConfig, password), "changed", 7);
    EXPECT_EQ(read_file(sys_path()), expected) << "a password save keeps the root";
    EXPECT_EQ(stands_in, k.reason != nullptr);
    if (!k.reason) {
      EXPECT_EQ(std::string(root), k.root);
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(std::string(root), folder());
    EXPECT_EQ(said, "recording root \"" + k.root + "\" is " + k.reason + ": recording below " + folder() + " instead\n")
        << "one line, once";
  }
  EXPECT_FALSE(fs::exists(home.path() + "/new")) << "looking makes no folder";
}

// The record holds GBK, as the dialogs give it; the root handed to the
// recorders is the file system's UTF-8 name. A default root is stored in
// GBK too.
TEST_F(ConfigFiles, TheRootIsKeptInGbkAndHandedOutInUtf8) {
  const std::string gbk_home_name = "\xC2\xBC\xCF\xF1" "2";  // "录像2"
  const std::string utf8_home_name = reinterpret_cast<const char*>(u8"录像2");
  fs::create_directory((home.path() + "/" + utf8_home_name));
  SystemConfig c;
  ASSERT_EQ(sysconf_defaults(&c), 0);
  std::memset(c.root, 0, sizeof c.root);
  std::snprintf(c.root, sizeof c.root, "%s/%s", home.path().c_str(), gbk_home_name.c_str());
  ASSERT_EQ(sysconf_save(&c), 0);
  const std::vector<uint8_t> file = read_file(sys_path());
  const long name_at = long(home.path().size()) + 1;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + name_at, file.begin() + name_at + 6), from_hex("c2bc cff1 32 00"))
      << "stored as GBK";
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(std::string(root), (home.path() + "/" + utf8_home_name));
  SystemConfig loaded;
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_EQ(std::string(loaded.root), std::string(c.root)) << "kept: the UTF-8 folder exists";
}

// A root that an earlier version stored in UTF-8 (from the folder browser)
// goes on naming its folder, now held in GBK; a GBK root whose bytes happen
// to read as UTF-8 is not touched when its own folder exists.
TEST_F(ConfigFiles, AUtf8RootOfAnEarlierVersionKeepsItsFolder) {
  const std::string utf8_name = reinterpret_cast<const char*>(u8"录像2");
  fs::create_directory(home.path() + "/" + utf8_name);
  SystemConfig c;
  ASSERT_EQ(sysconf_defaults(&c), 0);
  std::memset(c.root, 0, sizeof c.root);
  std::snprintf(c.root, sizeof c.root, "%s/%s", home.path().c_str(), utf8_name.c_str());
  ASSERT_EQ(sysconf_save(&c), 0);
  SystemConfig loaded;
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_EQ(std::string(loaded.root), home.path() + "/\xC2\xBC\xCF\xF1" "2");
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(std::string(root), home.path() + "/" + utf8_name) << "the same folder on disk";

  // "\xC3\xA9" is "é" in UTF-8 and "茅" in GBK: with the GBK reading's
  // folder there, the root is GBK already.
  const std::string both = "\xC3\xA9";
  fs::create_directory(home.path() + "/" + both);
  fs::create_directory(home.path() + "/" + platform::gbk_to_utf8(both));
  std::memset(c.root, 0, sizeof c.root);
  std::snprintf(c.root, sizeof c.root, "%s/%s", home.path().c_str(), both.c_str());
  ASSERT_EQ(sysconf_save(&c), 0);
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_EQ(std::string(loaded.root), std::string(c.root));
}

// An earlier version made the folder of a Chinese root with the record's
// GBK bytes as its name. While the UTF-8 folder is not there, that folder
// is the one recorded in and listed, said in one line; once the UTF-8 one
// exists, it is used, and one line says that the old folder's recordings
// are no longer listed. The record is left as it is.
TEST_F(ConfigFiles, TheRawGbkFolderOfAnEarlierVersionIsUsedAndListed) {
  record_fixture::use_utc();
  const std::string gbk_root = home.path() + "/\xC2\xBC\xCF\xF1";  // "录像" in GBK
  const std::string utf8_root = home.path() + "/" + reinterpret_cast<const char*>(u8"录像");
  record_fixture::write_day(record_fixture::day_folder(gbk_root, "2024-01-01"),
                            {{record_fixture::ms_of(10, 0, 0), 60000, "100000.mda", {{0, kFrameKey, 0, 100}}}});
  SystemConfig c;
  ASSERT_EQ(sysconf_defaults(&c), 0);
  std::memset(c.root, 0, sizeof c.root);
  std::snprintf(c.root, sizeof c.root, "%s", gbk_root.c_str());
  ASSERT_EQ(sysconf_save(&c), 0);
  const std::vector<uint8_t> saved = read_file(sys_path());
  sysconf_reset_cache_for_test();
  testing::internal::CaptureStdout();
  char root[512] = {};
  sysconf_get_root(root);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(root), gbk_root);
  EXPECT_EQ(said, "recording root \"" + utf8_root +
                      "\": recording in the folder an earlier version named with its GBK bytes\n");
  EXPECT_FALSE(sysconf_default_root_stands_in());

  record_fixture::Recording recording(root, record_fixture::kChannel);
  RecordSearchRequest day{2024, 1, 1, 0, 2024, 1, 1, record_fixture::ms_of(23, 59, 59)};
  RecordFileInfo files[4] = {};
  int32_t count = 0;
  ASSERT_EQ(recorder_list_files(recording.recorder->state, &day, files, 4, &count), 0);
  ASSERT_EQ(count, 1) << "the old recording is listed";
  EXPECT_STREQ(files[0].name, "100000.mda");
  EXPECT_EQ(read_file(sys_path()), saved);

  fs::create_directory(utf8_root);
  sysconf_reset_cache_for_test();
  testing::internal::CaptureStdout();
  sysconf_get_root(root);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "recording root \"" + utf8_root +
                "\": recording in this folder; the folder an earlier version named with the GBK bytes of this name "
                "(file managers show it garbled) is not used, and its recordings are not listed\n");
  EXPECT_EQ(std::string(root), utf8_root) << "the UTF-8 folder wins once it exists";
}

// A root an earlier version kept in UTF-8 whose disk is not plugged in is
// read as UTF-8: the line that says the default stands in names it so, and
// the dialog is given its GBK form.
TEST_F(ConfigFiles, AnUnusableUtf8RootOfAnEarlierVersionReadsAsUtf8) {
  write_file(home.path() + "/usbdisk", {'x'});
  const std::string utf8_root = home.path() + "/usbdisk/" + reinterpret_cast<const char*>(u8"录像");
  store_root(utf8_root);
  testing::internal::CaptureStdout();
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "recording root \"" + utf8_root +
                                                        "\" is not a folder that can be made: recording below " +
                                                        folder() + " instead\n");
  EXPECT_EQ(sysconf_root_as_read(utf8_root.c_str()), home.path() + "/usbdisk/\xC2\xBC\xCF\xF1");
  const std::string gbk_root = home.path() + "/\xC2\xBC\xCF\xF1";
  EXPECT_EQ(sysconf_root_as_read(gbk_root.c_str()), gbk_root) << "a GBK root is read as it is";
}

// A root an earlier version stored in UTF-8 whose folder is not there yet
// is made under the name it reads as, never under its garbled GBK reading.
TEST_F(ConfigFiles, AUtf8RootOfAnEarlierVersionThatIsNotThereYetIsNotGarbled) {
  const std::string utf8_root = home.path() + "/new/" + reinterpret_cast<const char*>(u8"录像2");
  store_root(utf8_root);
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(std::string(root), utf8_root);
  SystemConfig loaded;
  ASSERT_EQ(sysconf_load(&loaded), 0);
  EXPECT_EQ(std::string(loaded.root), utf8_root) << "kept until its folder exists";
}

// The watchdog driven pass by pass with a clock of the test's own, over the
// real channel code and virtual cameras: when it checks for updates, which
// addresses it offers, how often, and how it brings back a channel whose
// camera stopped delivering, also while the update question is open.
#include "ui/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/base/process.h"
#include "platform/media/virtual_devices.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every pass gets its time from the test. Time starts here and is advanced by hand, so the hourly
// rules can be checked without waiting.
constexpr time_t kStart = 1'800'000'000;

// The update check of the rendezvous server as the test scripts it.
struct UpdateServer {
  // What the scripted check returns. A nonzero value makes the watchdog look at url.
  int result = 0;
  std::string url;
  int calls = 0;
} server;

// Copies server.url into the watchdog's buffer, at most 1024 bytes with the terminator, counts the
// call and returns the scripted result.
int scripted_check(char* url) {
  ++server.calls;
  std::snprintf(url, 1024, "%s", server.url.c_str());
  return server.result;
}

struct Offers {
  std::vector<std::string> urls, hosts;
  // What record_offer answers. The test uses false as "nobody could be asked", after which the
  // watchdog offers again an hour later.
  bool accept = true;
} offers;

bool record_offer(const char* url, const char* host) {
  offers.urls.push_back(url);
  offers.hosts.push_back(host);
  return offers.accept;
}

// Polls every 20 ms until done holds or the limit passes, then checks once more so a condition met
// at the deadline still counts.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// Sums the sizes of the .mda files under folder. The error_code overloads make a missing folder
// end the walk instead of throwing.
uintmax_t recorded_bytes(const std::string& folder) {
  uintmax_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".mda") total += fs::file_size(it->path(), ec);
  return total;
}

class Watchdog : public ::testing::Test {
 protected:
  // One virtual camera, no audio and an empty rendezvous host. The config cache is reset so these
  // settings are read afresh. Message boxes are answered OK and recorded as caption|text. The
  // watchdog starts at kStart with the scripted check and the recording offer.
  void SetUp() override {
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Cam A=testsrc2=size=320x240:rate=15", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
    setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    server = UpdateServer{};
    offers = Offers{};
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned) {
      std::lock_guard<std::mutex> guard(boxes_lock);
      boxes.push_back(std::string(caption) + "|" + text);
      return IDOK;
    });
    watchdog_init(&state, kStart, WatchdogOps{scripted_check, record_offer});
  }
  // Stops every channel and clears every camera record and stall flag, so the next test starts
  // with no channel running or flagged. Handlers and virtual camera controls go back to their
  // defaults.
  void TearDown() override {
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
      stall_flags[ch].store(0);
    }
    platform::set_message_box_handler(nullptr);
    platform::set_program_starter({});
    platform::reset_virtual_camera_controls();
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // Channel `ch` records the virtual camera of that name.
  void configure_camera(int ch, const char* camera = "Cam A") {
    CameraRecord& rec = camera_table[ch];
    rec = CameraRecord{};
    camera_record_defaults(&rec);
    rec.type = kCameraPc;
    std::snprintf(rec.name, sizeof rec.name, "%s", camera);
    rec.source.pc.device_number = channel_test_support::listed_number(camera);
    ASSERT_GT(rec.source.pc.device_number, 0);
  }

  bool capturing(int ch) { return channel_runtime_table[ch].camera_capture != nullptr; }

  TempHome home;
  WatchdogState state;
  // boxes is written only while holding boxes_lock.
  std::mutex boxes_lock;
  std::vector<std::string> boxes;
};

}  // namespace

TEST(UpdateAddress, OnlyThePlainBrandDomainOverHttpIsOffered) {
  struct Case {
    std::string url;
    const char* host;  // null: refused
  } cases[] = {
      {"https://duskwaterco.com/download", "duskwaterco.com"},
      {"http://www.duskwaterco.cn:8080/a?b=1#c", "www.duskwaterco.cn"},
      {"HTTPS://Download.DuskWaterCo.Com/x", "download.duskwaterco.com"},
      {"https://duskwaterco.com", "duskwaterco.com"},
      {"https://duskwaterco.com/" + std::string(231, 'a'), "duskwaterco.com"},  // 255 characters
      {"https://duskwaterco.com/" + std::string(232, 'a'), nullptr},            // 256
      {"https://duskwaterco.evil.example/", nullptr},
      {"https://evilduskwaterco.com/", nullptr},
      {"https://duskwaterco.com.evil.example/", nullptr},
      {"https://duskwaterco.com@evil.example/", nullptr},
      {"https://evil.example\\.duskwaterco.com/", nullptr},
      {"https://evil.example/duskwaterco.com", nullptr},
      {"javascript:alert(1)//duskwaterco.com", nullptr},
      {"file:///home/duskwaterco.com", nullptr},
      {"ftp://duskwaterco.com/", nullptr},
      {"https://duskwaterco/", nullptr},
      {"https://duskwaterco.c0m/", nullptr},
      {"https://.duskwaterco.com/", nullptr},
      {"https://duskwaterco.com:0/", nullptr},
      {"https://duskwaterco.com:99999/", nullptr},
      {"https://duskwaterco.com/a b", nullptr},
      {"https://duskwaterco.com/\x01", nullptr},
      {"https://duskwaterco.com/\xe4\xb8\xad", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string host;
    // The host is compared only for accepted addresses; for refused ones only the false result is
    // checked.
    EXPECT_EQ(acceptable_update_url(c.url.c_str(), &host), c.host != nullptr);
    if (c.host) {
      EXPECT_EQ(host, c.host);
    }
  }
  // A null address with a null host output is refused.
  EXPECT_FALSE(acceptable_update_url(nullptr, nullptr));
}

TEST_F(Watchdog, TheFirstPassChecksForUpdatesThenOneAnHourUntilAnOffer) {
  EXPECT_EQ(watchdog_pass(&state, kStart), WatchdogPass::kUpdate);
  EXPECT_EQ(server.calls, 1);
  EXPECT_EQ(watchdog_pass(&state, kStart + 5), WatchdogPass::kStall);
  EXPECT_EQ(watchdog_pass(&state, kStart + 3599), WatchdogPass::kStall);
  EXPECT_EQ(server.calls, 1);
  EXPECT_EQ(watchdog_pass(&state, kStart + 3600), WatchdogPass::kUpdate);
  EXPECT_EQ(server.calls, 2);
  // A clock set back by an hour counts as an hour gone by.
  EXPECT_EQ(watchdog_pass(&state, kStart), WatchdogPass::kUpdate);
  EXPECT_EQ(server.calls, 3);
  EXPECT_TRUE(offers.urls.empty());

  // Refused addresses are never offered; the check goes on hourly.
  server.result = 1;
  time_t now = kStart;
  for (const char* url : {"https://duskwaterco.evil.example/", "javascript:alert(1)//duskwaterco.com",
                          "https://evil.example/", ""}) {
    now += 3600;
    server.url = url;
    EXPECT_EQ(watchdog_pass(&state, now), WatchdogPass::kUpdate) << url;
    EXPECT_EQ(state.last_result, 0) << url;
  }
  // 24 + 240 = 264 characters, over the 255 allowed, so this address is refused too.
  server.url = "https://duskwaterco.com/" + std::string(240, 'x');
  now += 3600;
  watchdog_pass(&state, now);
  EXPECT_TRUE(offers.urls.empty());

  // Nobody could be asked: offered again an hour later.
  server.url = "https://www.duskwaterco.com/tarnwick";
  // The first offer is declined by record_offer, so the same address is offered again an hour
  // later; hence two recorded offers.
  offers.accept = false;
  now += 3600;
  watchdog_pass(&state, now);
  offers.accept = true;
  now += 3600;
  watchdog_pass(&state, now);
  ASSERT_EQ(offers.urls.size(), 2u);
  EXPECT_EQ(offers.hosts.back(), "www.duskwaterco.com");

  // Offered once: no more checks, and every later pass is a stall pass.
  int calls = server.calls;
  for (int hour = 1; hour <= 3; ++hour)
    EXPECT_EQ(watchdog_pass(&state, now + hour * 3600), WatchdogPass::kStall);
  EXPECT_EQ(server.calls, calls);
  EXPECT_EQ(offers.urls.size(), 2u);
}

// Unplugged, the camera stops delivering: every pass stops the channel and
// looks for it, and the first pass after it is back restarts the channel,
// which records again, and clears the flag.
TEST_F(Watchdog, AChannelWhoseCameraStopsDeliveringComesBackWhenItDelivers) {
  configure_camera(2);
  ASSERT_EQ(start_channel(2), 0);
  ASSERT_TRUE(capturing(2));
  time_t now = kStart;
  EXPECT_EQ(watchdog_pass(&state, now), WatchdogPass::kUpdate);

  // The capture code raises channel 2's stall flag on its own thread, so the test polls for it.
  platform::set_virtual_camera_present("Cam A", false);
  ASSERT_TRUE(eventually([] { return stall_flags[2].load() == 1; })) << "the lost camera raised no flag";
  // Each pass is 5 s after the last, well within the hour, so each one is a stall pass.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(watchdog_pass(&state, now += 5), WatchdogPass::kStall);
    EXPECT_FALSE(capturing(2)) << "a channel without its camera stays stopped";
    EXPECT_EQ(stall_flags[2].load(), 1) << "and is tried again";
  }

  platform::set_virtual_camera_present("Cam A", true);
  // Stops as soon as a pass clears the flag, allowing at most two passes.
  int passes = 0;
  while (passes < 2 && stall_flags[2].load() == 1) {
    watchdog_pass(&state, now += 5);
    ++passes;
  }
  EXPECT_EQ(stall_flags[2].load(), 0) << "not restarted within two passes";
  EXPECT_TRUE(capturing(2));
  // Taken after the restart, so any growth comes from the restarted channel.
  const uintmax_t before = recorded_bytes(home.path());
  EXPECT_TRUE(eventually([&] { return recorded_bytes(home.path()) > before; }))
      << "the restarted channel does not record";
  // Running again, it raises no flag, and passes leave it alone.
  std::this_thread::sleep_for(300ms);
  watchdog_pass(&state, now += 5);
  EXPECT_EQ(stall_flags[2].load(), 0);
  EXPECT_TRUE(capturing(2));
}

// The recording files below `folder` whose path has `channel_folder` in it.
std::vector<fs::path> recordings_of(const std::string& folder, const std::string& channel_folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".mda" &&
        entry.path().string().find("/" + channel_folder + "/") != std::string::npos)
      found.push_back(entry.path());
  return found;
}

// A still picture (the same pixels in every new sample) is recorded in one
// file for as long as it runs, and never restarted; a camera whose samples
// stop, and one whose stream ends, are restarted, each restart one log line
// naming the camera and the reason.
TEST_F(Watchdog, AStillCameraRecordsOnWhileStoppedCamerasAreRestartedAndLogged) {
  // A grey still picture, a test pattern the test can freeze, and a pattern whose stream ends
  // after one second.
  setenv("TARNWICK_VIRTUAL_CAMERAS",
         "Still=color=c=gray:size=320x240:rate=15;"
         "Frozen=testsrc2=size=320x240:rate=15;"
         "Ending=testsrc2=size=320x240:rate=15:duration=1",
         1);
  // A 1000 ms stall time lets a frozen camera be caught within the 6 s loop; it is set back to 0
  // after the loop.
  capture_set_stall_time_ms(1000);
  configure_camera(0, "Still");
  configure_camera(1, "Frozen");
  configure_camera(2, "Ending");
  for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(start_channel(ch), 0) << ch;
  time_t now = kStart;
  EXPECT_EQ(watchdog_pass(&state, now), WatchdogPass::kUpdate);

  testing::internal::CaptureStdout();
  platform::set_virtual_camera_frozen("Frozen", true);
  const auto begun = std::chrono::steady_clock::now();
  // Runs for 6 s with a pass every 250 ms, the clock moving 5 s each time. Frozen is thawed after
  // 3 s, so its restart records into a second file.
  for (auto elapsed = 0ms; elapsed < 6s;
       elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)) {
    if (elapsed > 3s) platform::set_virtual_camera_frozen("Frozen", false);
    watchdog_pass(&state, now += 5);
    std::this_thread::sleep_for(250ms);
  }
  for (int ch = 0; ch < 3; ++ch) stop_channel(ch);
  const std::string log = testing::internal::GetCapturedStdout();
  capture_set_stall_time_ms(0);

  // The still channel must produce no watchdog line at all: unchanged pixels are not a stall.
  EXPECT_EQ(log.find("watchdog: channel 0"), std::string::npos) << log;
  EXPECT_NE(log.find("watchdog: channel 1, PC camera 2 \"Frozen\": no new picture from the camera; restarted"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("watchdog: channel 2, PC camera 3 \"Ending\": the camera is gone"), std::string::npos) << log;
  const std::vector<fs::path> still = recordings_of(home.path(), "chl0");
  ASSERT_EQ(still.size(), 1u) << "the still camera was cut into several files";
  EXPECT_EQ(fs::file_size(still[0].parent_path() / "record.idx"), 28u);
  EXPECT_GE(recordings_of(home.path(), "chl1").size(), 2u) << "the frozen camera was not restarted";
}

TEST_F(Watchdog, AFlagOfADeletedCameraIsDroppedAndAFreshStartClearsIt) {
  stall_flags[5].store(1);
  // The first pass is always the update pass. Only the second, a stall pass, handles slot 5's
  // flag.
  watchdog_pass(&state, kStart);  // the update pass
  watchdog_pass(&state, kStart + 5);
  EXPECT_EQ(stall_flags[5].load(), 0) << "an empty slot has nothing to restart";

  configure_camera(6);
  stall_flags[6].store(1);
  ASSERT_EQ(start_channel(6), 0);
  EXPECT_EQ(stall_flags[6].load(), 0) << "a channel started afresh carries no old stall";
}

// The question is asked on the thread that owns the window the offer is
// posted to, and while it stays open the watchdog goes on restarting a
// stalled channel; Yes opens the address through xdg-open.
TEST_F(Watchdog, TheQuestionGoesToTheUserInterfaceThreadWhileStallPassesGoOn) {
  configure_camera(3);
  ASSERT_EQ(start_channel(3), 0);

  WNDCLASSA wc{};
  // Answers the offer on whichever thread dispatches the window's messages: here the test thread's
  // pump loop below.
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_OFFER_UPDATE) {
      answer_update_offer(lp);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
  };
  wc.lpszClassName = "WatchdogTestOfferWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  set_update_offer_window(window);

  std::mutex lock;
  std::condition_variable changed;
  int restarts_done = 0;
  bool question_open = false, finished = false;
  DWORD asked_on = 0;
  std::string asked;
  // Records the asking thread and the caption, text and button-set bits (type & 0xF), then holds
  // the question open until two restarts are counted or 60 s pass.
  platform::set_message_box_handler([&](const char* text, const char* caption, unsigned type) {
    std::unique_lock<std::mutex> guard(lock);
    asked_on = GetCurrentThreadId();
    asked = std::string(caption) + "|" + text + "|" + std::to_string(type & 0xF);
    question_open = true;
    changed.notify_all();
    // Answered only after the watchdog restarted the channel twice.
    changed.wait_for(guard, 60s, [&] { return restarts_done >= 2; });
    return IDYES;
  });
  std::vector<std::string> opened;
  // Records the program and its arguments instead of starting anything.
  platform::set_program_starter([&](const std::string& program, const std::vector<std::string>& args, int) {
    std::lock_guard<std::mutex> guard(lock);
    opened.push_back(program);
    opened.insert(opened.end(), args.begin(), args.end());
    return 0;
  });

  server.result = 1;
  server.url = "https://www.duskwaterco.com/tarnwick";
  WatchdogState threaded;
  // Uses the default offer operation, which posts to the window set above, with the scripted
  // check.
  watchdog_init(&threaded, kStart, WatchdogOps{scripted_check, default_watchdog_ops().offer_update});
  std::thread passes([&] {
    time_t now = kStart;
    watchdog_pass(&threaded, now);  // posts the offer
    {
      std::unique_lock<std::mutex> guard(lock);
      // Gives up after 60 s if the question never opens, so no restarts are counted.
      if (!changed.wait_for(guard, 60s, [&] { return question_open; })) return;
    }
    for (int i = 0; i < 2; ++i) {
      // Raising the flag by hand makes the next pass restart channel 3. A restart counts only if
      // the flag is cleared and capture runs again.
      stall_flags[3].store(1);
      watchdog_pass(&threaded, now += 5);
      std::lock_guard<std::mutex> guard(lock);
      if (stall_flags[3].load() == 0 && capturing(3)) ++restarts_done;
      changed.notify_all();
    }
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
  });

  // Pumps messages on this thread, which created the window, until the passes have finished and
  // the address has been opened, or 60 s pass.
  const DWORD ui_thread = GetCurrentThreadId();
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    {
      std::lock_guard<std::mutex> guard(lock);
      if (finished && !opened.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  passes.join();
  set_update_offer_window(nullptr);
  DestroyWindow(window);

  EXPECT_EQ(asked_on, ui_thread) << "the question was not asked on the user-interface thread";
  EXPECT_EQ(asked, "程序更新|程序有更新，去下载网页？\nwww.duskwaterco.com|" + std::to_string(MB_YESNO));
  EXPECT_EQ(restarts_done, 2) << "stall passes stopped while the question was open";
  EXPECT_EQ(opened, (std::vector<std::string>{"xdg-open", "https://www.duskwaterco.com/tarnwick"}));
  // Once the offer has been answered, the threaded state's update_check must be 0.
  EXPECT_EQ(threaded.update_check, 0);
}

TEST(FirewallRule, SaysOnceWhatToAllowAndChangesNothing) {
  testing::internal::CaptureStdout();
  // Called twice, yet the captured output must hold exactly one line.
  add_firewall_rule();
  add_firewall_rule();
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "remote viewers need TCP and UDP port 6010: allow them in your firewall if you run one\n");
}

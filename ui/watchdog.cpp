#include "ui/watchdog.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "libpinewell/pinewell.h"
#include "platform/base/shell_open.h"
#include "platform/base/text_codec.h"
#include "store/config_files.h"
#include "ui/load_cameras.h"

namespace {

constexpr char kBrandWord[] = "duskwaterco";
constexpr size_t kMaxUpdateUrl = 255;

struct UpdateOffer {
  std::string url;
  std::string host;
};

std::atomic<HWND> offer_window{nullptr};

bool post_update_offer(const char* url, const char* host) {
  HWND window = offer_window.load();
  if (!window) return false;
  auto* offer = new UpdateOffer{url, host};
  if (::PostMessageA(window, WM_OFFER_UPDATE, 0, reinterpret_cast<LPARAM>(offer))) return true;
  delete offer;
  return false;
}

bool is_label_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// A DNS label: letters, digits and inner hyphens, 1..63 of them.
bool is_label(const std::string& label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label)
    if (!is_label_char(c)) return false;
  return true;
}

// The brand's domain is "duskwaterco.<top-level label>"; the host is that
// domain or a name below it.
bool is_brand_host(const std::string& host) {
  std::vector<std::string> labels;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  for (const std::string& label : labels)
    if (!is_label(label)) return false;
  if (labels.size() < 2 || labels[labels.size() - 2] != kBrandWord) return false;
  const std::string& top = labels.back();
  for (char c : top)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return top.size() >= 2;
}

// "host" or "host:port" up to the first '/', '?' or '#'.
bool split_authority(const std::string& authority, std::string* host) {
  size_t colon = authority.find(':');
  *host = authority.substr(0, colon);
  if (colon == std::string::npos) return true;
  std::string port = authority.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int number = std::atoi(port.c_str());
  return number >= 1 && number <= 65535;
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "PC camera 2 \"Front door\"": what the log calls a channel's camera.
std::string camera_description(const CameraRecord& camera) {
  std::string name = platform::gbk_to_utf8(
      std::string_view(camera.name, strnlen(camera.name, sizeof(camera.name))));
  std::string kind;
  if (camera.type == kCameraPc)
    kind = "PC camera " + std::to_string(camera.source.pc.device_number);
  else
    kind = camera.type == kCameraOnvif ? "ONVIF camera" : "stream camera";
  return kind + " \"" + name + "\"";
}

// Stops the channel and starts it again when its camera is there; the flag
// is cleared only when that worked, so the next pass tries again otherwise.
// Each restart is one log line with the camera and the reason; a camera that
// stays away is told once, until it is back.
void restart_stalled_channel(WatchdogState* s, int channel) {
  const auto reason = StallReason(stall_reasons[channel].load());
  stop_channel(channel);
  const CameraRecord& camera = camera_table[channel];
  if (camera.type == kCameraEmpty) {
    // Deleted meanwhile: nothing is left to restart.
    stall_flags[channel].store(0);
    s->waiting_told[channel] = 0;
    return;
  }
  // A PC camera is known by its device number, as at start-up.
  bool present = camera.type != kCameraPc || find_pc_camera_number(camera.source.pc.device_number) == 1;
  bool restarted = present && restart_channel(channel) == 0;
  if (restarted) {
    stall_flags[channel].store(0);
    stall_reasons[channel].store(int(StallReason::kUnknown));
  }
  // A channel that could not start with the program was told about by the
  // start itself; only its start is told here.
  const bool told_at_start = reason == StallReason::kNotStartedWithProgram;
  if (!restarted && (s->waiting_told[channel] || told_at_start)) return;
  s->waiting_told[channel] = restarted ? 0 : 1;
  std::printf("watchdog: channel %d, %s: %s; %s\n", channel, camera_description(camera).c_str(),
              stall_reason_text(reason),
              restarted ? (told_at_start ? "started" : "restarted")
              : present ? "could not be restarted, tried again every 5 s"
                        : "the camera is not present, looked for every 5 s");
  std::fflush(stdout);
}

bool update_check_due(const WatchdogState& s, time_t now) {
  if (!s.update_check) return false;
  if (s.first_pass) return true;
  time_t since = now > s.last_check ? now - s.last_check : s.last_check - now;
  return since >= kUpdateCheckSeconds;
}

void check_for_update(WatchdogState* s, time_t now) {
  s->last_check = now;
  s->first_pass = 0;
  std::memset(s->answer, 0, sizeof s->answer);
  int result = s->ops.check_update ? s->ops.check_update(s->answer) : 0;
  std::string host;
  if (result > 0 && !acceptable_update_url(s->answer, &host)) result = 0;
  s->last_result = result;
  if (result > 0 && s->ops.offer_update && s->ops.offer_update(s->answer, host.c_str())) s->update_check = 0;
}

std::mutex thread_lock;
unsigned thread_generation = 0;
bool thread_running = false;
int pauses = 0;

void watchdog_thread(unsigned generation) {
  WatchdogState state;
  watchdog_init(&state, std::time(nullptr), default_watchdog_ops());
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(thread_lock);
      if (!thread_running || thread_generation != generation) return;
      if (pauses == 0) watchdog_pass(&state, std::time(nullptr));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogPassMs));
  }
}

}  // namespace

WatchdogOps default_watchdog_ops() { return WatchdogOps{tarnwick_checkfirm, post_update_offer}; }

void watchdog_init(WatchdogState* state, time_t now, WatchdogOps ops) {
  *state = WatchdogState{};
  state->ops = ops;
  state->last_check = now;
}

WatchdogPass watchdog_pass(WatchdogState* state, time_t now) {
  if (update_check_due(*state, now)) {
    check_for_update(state, now);
    return WatchdogPass::kUpdate;
  }
  for (int channel = 0; channel < kMaxChannels; ++channel)
    if (stall_flags[channel].load() == 1) restart_stalled_channel(state, channel);
  return WatchdogPass::kStall;
}

bool acceptable_update_url(const char* url, std::string* host) {
  if (!url) return false;
  size_t length = strnlen(url, kMaxUpdateUrl + 1);
  if (length == 0 || length > kMaxUpdateUrl) return false;
  std::string text(url, length);
  // Printable ASCII only: no spaces, no control characters, nothing a
  // browser or the question would read differently from us.
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  std::string lowered = lower(text);
  size_t rest;
  if (lowered.rfind("http://", 0) == 0) rest = 7;
  else if (lowered.rfind("https://", 0) == 0) rest = 8;
  else return false;
  size_t end = text.find_first_of("/?#", rest);
  std::string authority = lowered.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
  // User names ("duskwaterco.com@elsewhere") and backslashes, which browsers
  // read as the end of the host, are refused with everything else that is
  // not a plain host name.
  std::string name;
  if (!split_authority(authority, &name) || !is_brand_host(name)) return false;
  if (host) *host = name;
  return true;
}

void start_watchdog_thread() {
  unsigned generation;
  {
    std::lock_guard<std::mutex> guard(thread_lock);
    generation = ++thread_generation;
    thread_running = true;
  }
  std::thread(watchdog_thread, generation).detach();
}

void stop_watchdog_thread() {
  std::lock_guard<std::mutex> guard(thread_lock);
  thread_running = false;
}

WatchdogPause::WatchdogPause() {
  std::lock_guard<std::mutex> guard(thread_lock);
  ++pauses;
}

WatchdogPause::~WatchdogPause() {
  std::lock_guard<std::mutex> guard(thread_lock);
  --pauses;
}

void set_update_offer_window(HWND window) { offer_window.store(window); }

void answer_update_offer(LPARAM posted) {
  std::unique_ptr<UpdateOffer> offer(reinterpret_cast<UpdateOffer*>(posted));
  if (!offer) return;
  std::string question = "程序有更新，去下载网页？\n" + offer->host;
  if (::MessageBoxA(nullptr, question.c_str(), "程序更新", MB_YESNO) == IDYES)
    ShellExecuteA(nullptr, "open", offer->url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void add_firewall_rule() {
  static std::once_flag told;
  std::call_once(told, [] {
    std::printf("remote viewers need TCP and UDP port 6010: allow them in your firewall if you run one\n");
  });
}

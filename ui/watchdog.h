// The watchdog: every 5 s it restarts the channels whose camera stopped
// delivering new pictures or went away, and starts those that could not
// start with the program once their camera answers, each with one log line
// naming the camera and the reason, and it asks the rendezvous server for a program
// update on its first pass and then hourly, until one update was offered.
//
// A pass is a function of its state and the time, so that tests drive it
// with a clock of their own; the thread only calls it every 5 s. The update
// question is never asked on the watchdog's thread: it is posted to the
// user-interface thread, so restarts go on while the question stays open.
#pragma once
#include <ctime>
#include <string>

#include "platform/gui/windows.h"
#include "store/config_files.h"

// What a pass calls outside the pipeline; tests put their own in.
struct WatchdogOps {
  // tarnwick_checkfirm: 1 with the update's address filled, else 0, -1, -2.
  int (*check_update)(char* url);
  // Hands the question to the user-interface thread; false when nobody can
  // be asked (the offer is then made again at the next update check).
  bool (*offer_update)(const char* url, const char* host);
};

WatchdogOps default_watchdog_ops();

struct WatchdogState {
  WatchdogOps ops{};
  time_t last_check = 0;
  int first_pass = 1;
  int update_check = 1;  // 1 until an update was offered
  int last_result = 0;
  char answer[1024] = {};
  // Per channel: a failed restart was logged; the next failures are not,
  // until a restart works.
  int waiting_told[kMaxChannels] = {};
};

enum class WatchdogPass { kUpdate, kStall };

constexpr int kWatchdogPassMs = 5000;
constexpr time_t kUpdateCheckSeconds = 3600;

void watchdog_init(WatchdogState* state, time_t now, WatchdogOps ops);
// One pass at `now` (seconds): an update check when one is due, else the
// stall check of every channel whose stall flag is set.
WatchdogPass watchdog_pass(WatchdogState* state, time_t now);

// True when the update address may be offered and opened: http or https,
// printable ASCII without spaces, at most 255 characters, and a host that
// is the brand's domain ("duskwaterco" and a top-level label) or a name
// below it; `host` receives it (lower case).
bool acceptable_update_url(const char* url, std::string* host);

// Runs passes every 5 s on a detached thread until the process ends or
// stop_watchdog_thread is called.
void start_watchdog_thread();
// Returns once no pass is under way, and none begins afterwards: for the
// end of the program, so that nothing restarts a channel it stopped.
void stop_watchdog_thread();

// While one lives, no pass runs (one under way is waited for): for changes
// of the whole camera table, which a restart must not meet half done.
class WatchdogPause {
 public:
  WatchdogPause();
  ~WatchdogPause();
  WatchdogPause(const WatchdogPause&) = delete;
  WatchdogPause& operator=(const WatchdogPause&) = delete;
};

// The window of the user-interface thread that receives offered updates as
// WM_OFFER_UPDATE and hands them to answer_update_offer.
constexpr UINT WM_OFFER_UPDATE = WM_APP + 0x108;
void set_update_offer_window(HWND window);
// On the user-interface thread: asks whether to open the download page
// (naming its host) and opens it on Yes. Frees the posted offer.
void answer_update_offer(LPARAM offer);

// Linux has no firewall interface that a desktop program may change without
// privileges: says once that viewers need TCP and UDP port 6010, changes
// nothing.
void add_firewall_rule();

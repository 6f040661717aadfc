// Tarnwick's entry point: the program's own resources are registered, the
// message-box seam is connected to drawn boxes, and the application object
// runs.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/message_box.h"
#include "platform/base/process.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/x11_presenter.h"
#include "platform/mfc/afxwin.h"
#include "ui/app_resources.h"
#include "ui/main_app.h"

MainApp theApp;

namespace {

int stop_pipe[2] = {-1, -1};

void on_stop_signal(int signal) {
  // A second Ctrl+C ends the program at once, should the first one's
  // orderly end get stuck.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  char byte = 1;
  ssize_t ignored = write(stop_pipe[1], &byte, 1);
  (void)ignored;
}

// Ctrl+C, a terminate request or the end of the session (the headless way
// of ending the program, and a logout on a desktop) ends the program as
// "×" does once answered: whatever dialog, box, menu or drag is open is
// left, the frame goes, the channels are stopped and their recordings
// finished, and the exit status is 0.
void end_program_on_stop_signal() {
  if (pipe(stop_pipe) != 0) return;
  std::thread([] {
    char byte;
    while (read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // A question nobody can see would otherwise hold the end back.
    platform::end_waiting_questions();
    // Asked again while the end has not come: the frame may still be in
    // the making when the signal arrives.
    for (;;) {
      platform::quit_window_threads(0);
      ::Sleep(500);
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Each line reaches a terminal or a log file as it is written, not when
  // a buffer happens to fill.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  register_app_resources();
  end_program_on_stop_signal();
  platform::raise_open_file_limit();
  // On a display the windows are real X windows; without one the program
  // runs headless and still records and serves viewers, and its boxes are
  // written to the terminal instead of waiting unseen.
  if (platform::use_display_presenter())
    platform::use_drawn_message_boxes();
  else
    platform::use_terminal_message_boxes();
  int code = AfxWinMain(argc, argv);
  platform::stop_display_presenter();
  // The remote-access server and the worker threads are never stopped: they
  // end with the process. Static objects must not be torn down under them
  // (some would wait for those threads for ever), so the process ends here.
  std::fflush(nullptr);
  _exit(code);
}

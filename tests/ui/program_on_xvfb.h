// A test fixture for the program's windows on an X server of the test's
// own: the program's objects set up in-process in a home of the test's own
// (see program_session.h), shown through the display presenter. A test's
// SetUp starts the session once the server runs; it is stopped before the
// server goes. Include it last: it brings in Xlib.
#pragma once
#include <chrono>

#include "tests/support/temp_dir.h"
#include "tests/ui/display_script.h"
#include "tests/ui/program_session.h"
// Last: it brings in Xlib.
#include "tests/support/presenter_on_xvfb.h"

namespace test_support {

class ProgramOnXvfb : public PresenterOnXvfb {
 protected:
  void TearDown() override {
    session.stop();
    PresenterOnXvfb::TearDown();
  }

  // Runs the frame and, from its idle loop, the script's steps until they
  // are through (or `limit`); `main`, `front` and `back` name the frame's
  // dialog and its two halves for the steps.
  void run_script(CWinApp& app, Script& script, MainDlg*& main, HWND& front, HWND& back,
                  std::chrono::seconds limit) {
    session.run_frame(app, [&](MainDlg& m) {
      main = &m;
      front = m.m_hWnd;
      back = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
      return script.step();
    }, limit);
    EXPECT_EQ(script.where(), "the end");
  }

  testing_support::TempHome home;
  ProgramSession session;
};

}  // namespace test_support

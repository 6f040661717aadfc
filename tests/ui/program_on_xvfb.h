// A test fixture for the program's windows on an X server of the test's
// own: the program's objects set up in-process in a home of the test's own
// (see program_session.h), shown through the display presenter. A test's
// SetUp starts the session once the server runs; it is stopped before the
// server goes. Include it last: it brings in Xlib.
#pragma once
#include "tests/support/temp_dir.h"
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

  testing_support::TempHome home;
  ProgramSession session;
};

}  // namespace test_support

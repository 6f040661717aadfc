// Tarnwick's entry point: the program's own resources are registered, the
// message-box seam is connected to drawn boxes, and the application object
// runs.
#include "platform/gui/message_box_window.h"
#include "platform/gui/x11_presenter.h"
#include "platform/mfc/afxwin.h"
#include "ui/app_resources.h"
#include "ui/main_app.h"

MainApp theApp;

int main(int argc, char** argv) {
  register_app_resources();
  // On a display the windows are real X windows; without one the program
  // runs headless and still records and serves viewers.
  platform::use_display_presenter();
  platform::use_drawn_message_boxes();
  int code = AfxWinMain(argc, argv);
  platform::stop_display_presenter();
  return code;
}

// The text clipboard that edit controls cut, copy and paste through. Text is
// "ANSI" (GBK). With the X11 presenter it is the X server's CLIPBOARD
// selection, shared with the other programs on the display; headless it is
// a clipboard of this process alone.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace platform {

void set_clipboard_text(const std::string& gbk);
// Nothing when the clipboard holds no text.
std::optional<std::string> clipboard_text();

}  // namespace platform

namespace platform::gui {

// Where the clipboard lives when it is not the process's own.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual void set_text(const std::string& gbk) = 0;
  virtual std::optional<std::string> text() = 0;
};

// Null goes back to the process's own clipboard.
void set_clipboard_backend(std::shared_ptr<ClipboardBackend> backend);

}  // namespace platform::gui

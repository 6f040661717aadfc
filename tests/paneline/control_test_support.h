// A fixture for the skinned standard controls on the headless layer: a host
// window that records its children's notifications, a skin file written in
// a temporary folder, input injected at host coordinates, pictures of the
// host and the box round the pixels of one colour.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_manager.h"
#include "platform/base/clock.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "tests/paneline/test_skin.h"
#include "tests/support/temp_dir.h"

namespace paneline_test {

// Keeps the WM_COMMAND codes, WM_NOTIFY codes and scroll messages of its children.
class CControlHost : public CWnd {
 public:
  std::vector<std::pair<int, int>> commands;  // (id, code)
  std::vector<int> notifies;
  std::vector<std::pair<UINT, int>> scrolls;  // (message, code)

  int Count(int id, int code) const {
    return int(std::count(commands.begin(), commands.end(), std::make_pair(id, code)));
  }

 public:
  BOOL OnCommand(WPARAM wp, LPARAM) override {
    commands.emplace_back(LOWORD(wp), HIWORD(wp));
    return TRUE;
  }
  BOOL OnNotify(WPARAM, LPARAM lp, LRESULT* result) override {
    notifies.push_back(int(reinterpret_cast<NMHDR*>(lp)->code));
    *result = 0;
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message == WM_HSCROLL || message == WM_VSCROLL) scrolls.emplace_back(message, int(LOWORD(wp)));
    return CWnd::WindowProc(message, wp, lp);
  }
};

// What a program's message loop does: input goes through PreTranslateMessage.
inline void PumpControls() {
  platform::update_windows();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (AfxPreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

class SkinControlTest : public ::testing::Test {
 public:
  static constexpr int kHostW = 240, kHostH = 160;

 public:
  // Writes the skin file and loads it; the host window is made after.
  void LoadSkin(const std::string& ini) {
    Write("skin.ini", ini);
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(SkinPath()));
  }
  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, kHostW, kHostH, nullptr, nullptr));
  }
  void TearDown() override {
    host_.DestroyWindow();
    platform::pump_messages();
    CSkinManager::instance().RemoveSkin();
    platform::clear_test_clock();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.file(name), std::ios::binary) << text;
    return dir_.file(name);
  }
  std::string SkinPath() const { return dir_.path() + "\\skin.ini"; }
  // A strip of `bands` solid bands, each `w` x `h`, band b in colours[b].
  void WriteBands(const std::string& name, int w, int h, const std::vector<COLORREF>& colours) {
    std::vector<COLORREF> px;
    for (COLORREF c : colours) px.insert(px.end(), size_t(w) * h, c);
    WriteBmp24(dir_.file(name), w, h * int(colours.size()), px);
  }

  platform::WindowImage Shot() {
    PumpControls();
    return platform::render_window(host_);
  }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      platform::advance_test_clock(CSkinHoverFade::kPeriodMs);
      PumpControls();
    }
  }
  void MoveTo(int x, int y) {
    platform::inject_mouse_move(x, y);
    PumpControls();
  }
  void Press(bool down, int x, int y) {
    platform::inject_mouse_button(platform::MouseButton::kLeft, down, x, y);
    PumpControls();
  }
  void Click(int x, int y) {
    Press(true, x, y);
    Press(false, x, y);
  }

  // The box (relative to `area`) round the pixels of `color` inside `area`; empty when none.
  static CRect Box(const platform::WindowImage& shot, const CRect& area, COLORREF color) {
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (shot.rgb(x, y) == color) {
          box.left = std::min(box.left, x - area.left);
          box.top = std::min(box.top, y - area.top);
          box.right = std::max(box.right, x - area.left + 1);
          box.bottom = std::max(box.bottom, y - area.top + 1);
        }
    return box.left == INT_MAX ? CRect() : box;
  }

  testing_support::TempDir dir_;
  CControlHost host_;
};

}  // namespace paneline_test

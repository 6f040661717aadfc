// Message boxes drawn by the layer, headless: text, caption, icons and
// buttons, the pressed button returned, modality over the owner, and boxes
// asked for by other threads through the message-box seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/message_box.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/gui/windows.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    owner_ = CreateWindowExA(0, "Static", "main", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(owner_);
    SetActiveWindow(owner_);
    platform::use_drawn_message_boxes();
  }
  void TearDown() override {
    platform::set_idle_handler({});
    platform::stop_drawn_message_boxes();
    if (IsWindow(owner_)) DestroyWindow(owner_);
    platform::pump_messages();
    platform::clear_test_clock();
  }

  // Runs `steps` one per idle moment of the box's modal loop.
  static void while_shown(std::vector<std::function<void()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    platform::set_idle_handler([shared, next] {
      if (*next >= shared->size()) return false;
      (*shared)[(*next)++]();
      return true;
    });
  }
  static HWND box(const char* caption) { return FindWindowA("#32770", caption); }
  static void click(HWND button) {
    RECT r;
    GetWindowRect(button, &r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    platform::inject_mouse_move(x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, x, y);
  }
  static void key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
  }
  static std::string text_of(HWND hwnd) {
    char buf[256];
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
  }

  HWND owner_ = nullptr;
};

TEST_F(MessageBoxTest, AQuestionShowsItsTextIconAndButtonsAndReturnsThePressedOne) {
  HWND seen = nullptr;
  bool owner_disabled = false;
  std::string text, yes, no, caption;
  int blue = 0;
  while_shown({[&] {
    seen = box("删除");
    owner_disabled = !IsWindowEnabled(owner_);
    text = text_of(GetDlgItem(seen, 0xFFFF));
    yes = text_of(GetDlgItem(seen, IDYES));
    no = text_of(GetDlgItem(seen, IDNO));
    caption = text_of(seen);
    platform::WindowImage img = platform::render_window(seen);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width / 3; ++x)
        if (img.rgb(x, y) == platform::gui::visual_style().accent) ++blue;
    key(VK_ESCAPE);  // no way out but the buttons
  },
               [&] { click(GetDlgItem(seen, IDNO)); }});
  EXPECT_EQ(MessageBoxA(owner_, "是否删除选中的摄像头？", "删除", MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_TRUE(seen);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(owner_disabled) << "the box is modal";
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(text, "是否删除选中的摄像头？");
  EXPECT_EQ(caption, "删除");
  EXPECT_EQ(yes, "是(&Y)");
  EXPECT_EQ(no, "否(&N)");
  EXPECT_GT(blue, 100) << "the question icon";
}

TEST_F(MessageBoxTest, KeysAnswerTheDefaultButtonAndEscapeWhereThereIsAWayOut) {
  struct Case {
    UINT type;
    UINT key;
    int answer;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, VK_RETURN, IDOK},         {MB_OK, VK_ESCAPE, IDOK},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},              {MB_YESNO, VK_RETURN, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},     {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    while_shown({[&] { key(c.key); }});
    EXPECT_EQ(MessageBoxA(owner_, "text", "caption", c.type), c.answer) << "type " << c.type << " key " << c.key;
  }
}

// A question without a cancel answer cannot be closed by its caption's
// close box, which is drawn greyed as the system draws it; a box with a
// way out keeps a live one.
TEST_F(MessageBoxTest, TheCloseBoxOfAQuestionWithoutCancelIsDrawnDisabled) {
  struct Case {
    UINT type;
    bool live;
  };
  const platform::gui::VisualStyle& vs = platform::gui::visual_style();
  for (Case c : {Case{MB_YESNO, false}, Case{MB_OKCANCEL, true}, Case{MB_OK, true}}) {
    int live = 0, greyed = 0;
    while_shown({[&] {
      HWND seen = box("程序退出");
      platform::WindowImage img = platform::render_window(seen);
      int caption = GetSystemMetrics(SM_CYCAPTION);
      for (int y = 0; y < caption && y < img.height; ++y)
        for (int x = img.width - caption; x < img.width; ++x) {
          live += img.rgb(x, y) == vs.close_glyph;
          greyed += img.rgb(x, y) == vs.disabled_text;
        }
      key(VK_RETURN);
    }});
    MessageBoxA(owner_, "确定要退出吗？退出后摄像头关闭，录像停止！", "程序退出", c.type);
    EXPECT_EQ(live > 0, c.live) << "type " << c.type;
    EXPECT_EQ(greyed > 0, !c.live) << "type " << c.type;
  }
}

// The button drawn filled with the accent is the one Enter presses: the
// repair question's "否", whose "是" forgets every camera.
TEST_F(MessageBoxTest, TheFilledButtonIsTheDefaultOne) {
  struct Case {
    UINT type;
    int filled;
  };
  const platform::gui::VisualStyle& vs = platform::gui::visual_style();
  for (Case c : {Case{MB_YESNO | MB_DEFBUTTON2, IDNO}, Case{MB_YESNO, IDYES}, Case{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}}) {
    std::vector<int> filled;
    while_shown({[&] {
      HWND seen = box("修复");
      platform::WindowImage img = platform::render_window(seen);
      RECT frame;
      GetWindowRect(seen, &frame);
      for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        RECT r;
        if (!GetWindowRect(GetDlgItem(seen, id), &r)) continue;
        // Inside the border, off the text.
        if (img.rgb(r.left - frame.left + 4, (r.top + r.bottom) / 2 - frame.top) == vs.accent) filled.push_back(id);
      }
      key(VK_RETURN);
    }});
    EXPECT_EQ(MessageBoxA(owner_, "摄像头设备有变化，需要修复！", "修复", c.type), c.filled) << "type " << c.type;
    EXPECT_EQ(filled, std::vector<int>{c.filled}) << "type " << c.type;
  }
}

// The letters of "是(&Y)" and its kind answer the box, with or without Alt;
// other letters change nothing.
TEST_F(MessageBoxTest, MnemonicLettersAnswerWithOrWithoutAlt) {
  struct Case {
    UINT type;
    UINT key;
    UINT modifier;
    int answer;
  };
  const Case cases[] = {
      {MB_YESNO, 'N', 0, IDNO},
      {MB_YESNO, 'Y', 0, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, 'Y', VK_MENU, IDYES},
      {MB_YESNO, 'N', VK_MENU, IDNO},
      {MB_YESNO, 'N', VK_SHIFT, IDNO},
      {MB_YESNOCANCEL, 'N', 0, IDNO},
      {MB_ABORTRETRYIGNORE, 'I', 0, IDIGNORE},
      {MB_RETRYCANCEL, 'R', VK_MENU, IDRETRY},
  };
  for (const Case& c : cases) {
    while_shown({[&] {
      if (c.modifier) platform::inject_key(c.modifier, true);
      key(c.key);
      if (c.modifier) platform::inject_key(c.modifier, false);
    }});
    EXPECT_EQ(MessageBoxA(owner_, "text", "caption", c.type), c.answer)
        << "type " << c.type << " key " << char(c.key) << " modifier " << c.modifier;
  }
  // A letter that marks no button leaves the question open.
  bool still_open = false;
  while_shown({[&] { key('Q'); },
               [&] {
                 still_open = box("caption") != nullptr;
                 key(VK_RETURN);
               }});
  EXPECT_EQ(MessageBoxA(owner_, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_TRUE(still_open);
}

TEST_F(MessageBoxTest, LongTextWrapsAndTheBoxFitsIt) {
  std::string long_text(300, 'w');
  for (size_t i = 10; i < long_text.size(); i += 11) long_text[i] = ' ';
  RECT short_box{}, long_box{};
  while_shown({[&] {
    GetWindowRect(box("c"), &short_box);
    key(VK_RETURN);
  }});
  platform::gui::run_message_box(nullptr, "摄像头", "c", MB_OK);
  while_shown({[&] {
    GetWindowRect(box("c"), &long_box);
    key(VK_RETURN);
  }});
  MessageBoxA(owner_, long_text.c_str(), "c", MB_OK | MB_ICONINFORMATION);
  EXPECT_GT(long_box.bottom - long_box.top, short_box.bottom - short_box.top + 20) << "wrapped into lines";
  EXPECT_LT(long_box.right - long_box.left, 560);
  // A box without owner is centred on the screen; one with an owner over it.
  EXPECT_EQ((short_box.left + short_box.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2);
  EXPECT_EQ((long_box.left + long_box.right) / 2, 350);
}

TEST_F(MessageBoxTest, OtherThreadsHandOkBoxesOverAndWaitForAnswers) {
  std::atomic<int> ok_answer{0}, question_answer{0};
  std::thread worker([&] {
    ok_answer = platform::show_message_box("Read FriendlyName failed!", "Tarnwick_FindPCCamera", MB_OK | MB_ICONERROR);
    question_answer = platform::show_message_box("程序有更新，去下载网页？", "程序更新", MB_YESNO);
  });
  // The OK box does not hold the worker up; the question does until answered.
  std::vector<std::string> shown;
  platform::set_idle_handler([&] {
    HWND b = FindWindowA("#32770", nullptr);
    if (!b) return false;
    shown.push_back(text_of(b));
    if (text_of(b) == "程序更新") click(GetDlgItem(b, IDYES));
    else key(VK_RETURN);
    return true;
  });
  while (question_answer.load() == 0) {
    platform::pump_messages();
    std::this_thread::yield();
  }
  worker.join();
  platform::pump_messages();
  EXPECT_EQ(ok_answer.load(), IDOK);
  EXPECT_EQ(question_answer.load(), IDYES);
  // Sent messages are served before posted ones, so either box may come first.
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> expected{"Tarnwick_FindPCCamera", "程序更新"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // Without the drawn boxes the seam answers on its own again.
  platform::stop_drawn_message_boxes();
  std::thread late([&] { question_answer = platform::show_message_box("q", "c", MB_YESNO); });
  late.join();
  EXPECT_EQ(question_answer.load(), IDYES);
}

}  // namespace

// Layouts in dialog units of Tahoma 8 (6 x 13 pixels for 4 x 8 units). A
// page is 290 units wide; the sheet dialog leaves 10 pixels right of the
// sheet and 50 below it for "确定" and "取消".
#include "ui/config_cam_templates.h"

#include "platform/gui/combo_box.h"
#include "platform/gui/date_time_picker.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/static_control.h"
#include "ui/dialog_template_parts.h"
#include "ui/resource_ids.h"
#include "ui/weekly_schedule_controls.h"

namespace {

constexpr int kPageWidth = 290;
constexpr int kTallPage = 225;
constexpr int kShortPage = 217;
// A drop-down list's height includes its open list.
constexpr int kListDrop = 120;

// Builds one template: each call adds a control, visible unless asked.
class Layout {
 public:
  Layout(const char* caption, int cx, int cy, DWORD style) : t_(tahoma_dialog(caption, cx, cy, style)) {}

  Layout& label(int id, const char* text, int x, int y, int cx) {
    return add(WC_STATIC, text, id, x, y + 2, cx, 10, SS_LEFT, true);
  }
  Layout& edit(int id, int x, int y, int cx) {
    add(WC_EDIT, "", id, x, y, cx, 13, ES_AUTOHSCROLL | WS_TABSTOP, true);
    t_.items.back().ex_style = WS_EX_CLIENTEDGE;
    return *this;
  }
  Layout& list(int id, int x, int y, int cx) {
    return add(WC_COMBOBOX, "", id, x, y, cx, kListDrop, CBS_DROPDOWNLIST | WS_TABSTOP, true);
  }
  Layout& check(int id, const char* text, int x, int y) {
    return add(WC_BUTTON, text, id, x, y, 22, 12, BS_AUTOCHECKBOX | WS_TABSTOP, true);
  }
  Layout& picker(int id, int x, int y) {
    return add(DATETIMEPICK_CLASS, "", id, x, y, 56, 14, DTS_TIMEFORMAT | DTS_UPDOWN | WS_TABSTOP, true);
  }
  Layout& button(int id, const char* text, int x, int y, bool visible) {
    return add(WC_BUTTON, text, id, x, y, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, visible);
  }
  Layout& group(const char* text, int x, int y, int cx, int cy) {
    return add(WC_BUTTON, text, -1, x, y, cx, cy, BS_GROUPBOX, true);
  }
  Layout& area(int id, const char* text, int x, int y, int cx, int cy) {
    return add(WC_STATIC, text, id, x, y, cx, cy, SS_CENTER | SS_SUNKEN, true);
  }

  void register_as(int id) { platform::register_dialog_template(id, t_); }

 private:
  Layout& add(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style, bool visible) {
    t_.items.push_back(dialog_item(cls, text, id, x, y, cx, cy, style, visible));
    return *this;
  }

  DialogTemplate t_;
};

constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL;

// The hidden "确定" and "返回" every page has, bottom right.
void hidden_page_buttons(Layout& page, int save_id, int back_id, int height) {
  page.button(save_id, "确定", kPageWidth - 112, height - 20, false);
  page.button(back_id, "返回", kPageWidth - 58, height - 20, false);
}

// The weekday boxes in one row under the mode, then one row per period:
// its label, the start and the end picker.
void weekly_rows(Layout& page, const WeeklyScheduleControls& ids, int top) {
  page.label(ids.week_label, "星期：", 10, top, 30);
  static const char* const kDayNames[] = {"1", "2", "3", "4", "5", "6", "7"};
  for (int i = 0; i < WeeklyScheduleControls::kDays; ++i) page.check(ids.days[i], kDayNames[i], 44 + 26 * i, top);
  static const char* const kPeriodNames[] = {"时段1:", "时段2:", "时段3:", "时段4:"};
  for (int k = 0; k < WeeklyScheduleControls::kPeriods; ++k) {
    int y = top + 22 + 20 * k;
    page.label(ids.period_labels[k], kPeriodNames[k], 10, y, 30);
    page.picker(ids.starts[k], 44, y);
    page.picker(ids.ends[k], 106, y);
  }
}

void register_sheet_dialog() {
  Layout dlg("配置", 304, 274, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  dlg.button(IDOK, "确定", 190, 252, true).button(IDCANCEL, "取消", 246, 252, true);
  dlg.register_as(IDD_CONFIG_CAM);
}

// The name on top; the address and login fields of a network camera in a
// column on the left; the live picture on the right, where the QR code
// appears while the pointer rests on "二维码".
void register_camera_page() {
  Layout page("参数设置", kPageWidth, kTallPage, kPageStyle);
  page.label(IDC_CAM_NAME_LABEL, "相机名称:", 10, 10, 40).edit(IDC_CAM_NAME, 52, 10, 130);
  const int labels[] = {IDC_CAM_FIELD1_LABEL, IDC_CAM_FIELD2_LABEL, IDC_CAM_FIELD3_LABEL, IDC_CAM_FIELD4_LABEL};
  const int edits[] = {IDC_CAM_FIELD1, IDC_CAM_FIELD2, IDC_CAM_FIELD3, IDC_CAM_FIELD4};
  for (int i = 0; i < 4; ++i) page.label(labels[i], "", 10, 30 + 28 * i, 80).edit(edits[i], 10, 41 + 28 * i, 80);
  page.area(IDC_VIDEO_AREA, "视频区", 95, 30, 187, 130);
  page.button(IDC_QR_CODE, "二维码", 95, 166, true);
  hidden_page_buttons(page, IDC_PAGE_SAVE, IDC_PARA_BACK, kTallPage);
  page.register_as(IDD_PARA_CONFIG);
}

// Main stream on the left, sub stream on the right, one row per setting.
void register_stream_page() {
  Layout page("编码设置", kPageWidth, kShortPage, kPageStyle);
  struct Column {
    const char* title;
    int left;
    int boxes[4];
  } columns[] = {{"主码流", 8, {IDC_MAIN_RESOLUTION, IDC_MAIN_FPS, IDC_MAIN_KEY_INTERVAL, IDC_MAIN_BITRATE}},
                 {"子码流", 150, {IDC_SUB_RESOLUTION, IDC_SUB_FPS, IDC_SUB_KEY_INTERVAL, IDC_SUB_BITRATE}}};
  const char* const names[] = {"分辨率:", "帧率:", "关键帧间隔:", "码率:"};
  for (const Column& c : columns) {
    page.group(c.title, c.left, 8, 132, 96);
    for (int row = 0; row < 4; ++row) {
      int y = 24 + 20 * row;
      page.label(-1, names[row], c.left + 8, y, 50).list(c.boxes[row], c.left + 62, y, 62);
    }
  }
  hidden_page_buttons(page, IDC_PAGE_SAVE, IDC_CHANNEL_BACK, kShortPage);
  page.register_as(IDD_CHANNEL_CONFIG);
}

void register_record_page() {
  Layout page("录像设置", kPageWidth, kTallPage, kPageStyle);
  page.label(-1, "录像模式:", 10, 10, 40).list(IDC_RECORD_MODE, 52, 10, 70);
  weekly_rows(page, kRecordWeeklyControls, 34);
  hidden_page_buttons(page, IDC_PAGE_SAVE, IDC_RECORD_BACK, kTallPage);
  page.register_as(IDD_RECORD_CONFIG);
}

void register_motion_page() {
  Layout page("移动侦测", kPageWidth, kTallPage, kPageStyle);
  page.label(-1, "侦测模式:", 10, 10, 40).list(IDC_MOTION_MODE, 52, 10, 70);
  page.label(IDC_MOTION_SENSITIVITY_LABEL, "灵敏度:", 134, 10, 32).list(IDC_MOTION_SENSITIVITY, 168, 10, 60);
  weekly_rows(page, kMotionWeeklyControls, 34);
  hidden_page_buttons(page, IDC_MOTION_SAVE, IDC_MOTION_BACK, kTallPage);
  page.register_as(IDD_MD_CONFIG);
}

}  // namespace

void register_config_cam_templates() {
  register_sheet_dialog();
  register_camera_page();
  register_stream_page();
  register_record_page();
  register_motion_page();
}

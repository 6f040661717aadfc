#include "ui/export_templates.h"

#include "platform/gui/combo_box.h"
#include "platform/gui/date_time_picker.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_view.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/progress_bar.h"
#include "platform/gui/static_control.h"
#include "ui/resource_ids.h"

namespace {

DialogItemTemplate control(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                           DWORD style) {
  DialogItemTemplate t;
  t.class_name = cls;
  t.text = text;
  t.id = id;
  t.x = x;
  t.y = y;
  t.cx = cx;
  t.cy = cy;
  t.style = style | WS_VISIBLE;
  return t;
}

void register_cam_export() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 308;
  t.cy = 209;
  t.caption = "导出";
  t.font_face = "Tahoma";
  t.font_points = 8;
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.items.push_back(control(MONTHCAL_CLASS, "", IDC_EXPORT_CALENDAR, 10, 10, 156, 102, WS_TABSTOP));
  t.items.push_back(control("Static", "开始时间", IDC_EXPORT_START_LABEL, 179, 32, 40, 8, SS_LEFT));
  t.items.push_back(control(DATETIMEPICK_CLASS, "", IDC_EXPORT_START_TIME, 227, 28, 60, 15,
                            DTS_TIMEFORMAT | WS_TABSTOP));
  t.items.push_back(control(DATETIMEPICK_CLASS, "", IDC_EXPORT_END_TIME, 227, 46, 59, 15,
                            DTS_TIMEFORMAT | WS_TABSTOP));
  t.items.push_back(control("Static", "结束时间", IDC_EXPORT_END_LABEL, 179, 49, 38, 8, SS_LEFT));
  t.items.push_back(control("Button", "导出", IDC_EXPORT_RUN, 179, 118, 50, 14, button));
  DialogItemTemplate back = control("Button", "返回", IDC_EXPORT_RETURN, 248, 185, 50, 14, button);
  back.style &= ~WS_VISIBLE;
  t.items.push_back(back);
  t.items.push_back(control("Button", "查询", IDC_EXPORT_QUERY, 178, 72, 50, 14, button));
  t.items.push_back(control("Static", "导出类型", IDC_EXPORT_TYPE_LABEL, 179, 12, 46, 8, SS_LEFT));
  t.items.push_back(control(WC_COMBOBOX, "", IDC_EXPORT_TYPE, 227, 10, 59, 47,
                            CBS_DROPDOWNLIST | WS_TABSTOP));
  DialogItemTemplate list = control(WC_LISTVIEWA, "", IDC_EXPORT_FILE_LIST, 10, 117, 156, 82,
                                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP);
  list.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(list);
  platform::register_dialog_template(IDD_CAM_EXPORT, t);
}

// No caption: the note, the bar of how far the export is, and "取消" (id 1,
// so Enter presses it as well).
void register_down_file() {
  DialogTemplate t;
  t.style = WS_POPUP | DS_MODALFRAME | DS_SETFONT;
  t.cx = 262;
  t.cy = 65;
  t.font_face = "Tahoma";
  t.font_points = 8;
  t.items.push_back(control("Static", "正在导出录像文件请稍后......", -1, 28, 23, 200, 8, SS_LEFT));
  DialogItemTemplate bar = control(PROGRESS_CLASS, "", IDC_EXPORT_PROGRESS, 28, 35, 170, 9, PBS_SMOOTH);
  bar.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(bar);
  t.items.push_back(control("Button", "取消", IDOK, 205, 44, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP));
  platform::register_dialog_template(IDD_DOWN_FILE, t);
}

}  // namespace

void register_export_templates() {
  register_cam_export();
  register_down_file();
}

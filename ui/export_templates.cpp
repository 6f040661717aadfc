/*
 * Registers two dialog templates under their resource ids. One is the export dialog, with a
 * calendar, start and end time pickers, a type list, query and export buttons, and a file list.
 * The other is the progress dialog that DownFileDlg runs. Each is built as a Tahoma 8 template
 * from dialog_item parts and handed to platform::register_dialog_template.
 */
#include "ui/export_templates.h"

#include "platform/gui/combo_box.h"
#include "platform/gui/date_time_picker.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_view.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/progress_bar.h"
#include "platform/gui/static_control.h"
#include "ui/dialog_template_parts.h"
#include "ui/resource_ids.h"

namespace {

void register_cam_export() {
  DialogTemplate t = tahoma_dialog("导出", 308, 209, kModalDialogStyle);
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.items.push_back(dialog_item(MONTHCAL_CLASS, "", IDC_EXPORT_CALENDAR, 10, 10, 156, 102, WS_TABSTOP));
  t.items.push_back(dialog_item("Static", "开始时间", IDC_EXPORT_START_LABEL, 179, 32, 40, 8, SS_LEFT));
  t.items.push_back(dialog_item(DATETIMEPICK_CLASS, "", IDC_EXPORT_START_TIME, 227, 28, 60, 15,
                                DTS_TIMEFORMAT | WS_TABSTOP));
  t.items.push_back(dialog_item(DATETIMEPICK_CLASS, "", IDC_EXPORT_END_TIME, 227, 46, 59, 15,
                                DTS_TIMEFORMAT | WS_TABSTOP));
  t.items.push_back(dialog_item("Static", "结束时间", IDC_EXPORT_END_LABEL, 179, 49, 38, 8, SS_LEFT));
  t.items.push_back(dialog_item("Button", "导出", IDC_EXPORT_RUN, 179, 118, 50, 14, button));
  // "返回" is built with visible set to false, the only control of this dialog that starts hidden.
  t.items.push_back(dialog_item("Button", "返回", IDC_EXPORT_RETURN, 248, 185, 50, 14, button, false));
  t.items.push_back(dialog_item("Button", "查询", IDC_EXPORT_QUERY, 178, 72, 50, 14, button));
  t.items.push_back(dialog_item("Static", "导出类型", IDC_EXPORT_TYPE_LABEL, 179, 12, 46, 8, SS_LEFT));
  // The height of 47 includes the opened list, not just the closed box.
  t.items.push_back(dialog_item(WC_COMBOBOX, "", IDC_EXPORT_TYPE, 227, 10, 59, 47,
                                CBS_DROPDOWNLIST | WS_TABSTOP));
  // The list view is kept as a separate item because its client edge goes in ex_style, which
  // dialog_item does not set.
  DialogItemTemplate list = dialog_item(WC_LISTVIEWA, "", IDC_EXPORT_FILE_LIST, 10, 117, 156, 82,
                                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP);
  list.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(list);
  platform::register_dialog_template(IDD_CAM_EXPORT, t);
}

// No caption: the note, the bar of how far the export is, and "取消" (id 1,
// so Enter presses it as well).
void register_down_file() {
  // Without WS_CAPTION the window has no title bar, so the empty caption shows nowhere and there
  // is no close box.
  DialogTemplate t = tahoma_dialog("", 262, 65, WS_POPUP | DS_MODALFRAME);
  t.items.push_back(dialog_item("Static", "正在导出录像文件请稍后......", -1, 28, 23, 200, 8, SS_LEFT));
  DialogItemTemplate bar = dialog_item(PROGRESS_CLASS, "", IDC_EXPORT_PROGRESS, 28, 35, 170, 9, PBS_SMOOTH);
  bar.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(bar);
  // Its clicks reach DownFileDlg::OnOK, which only asks the export thread to stop.
  t.items.push_back(dialog_item("Button", "取消", IDOK, 205, 44, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP));
  platform::register_dialog_template(IDD_DOWN_FILE, t);
}

}  // namespace

void register_export_templates() {
  register_cam_export();
  register_down_file();
}

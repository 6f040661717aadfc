#include "ui/search_templates.h"

#include "platform/gui/combo_box.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/list_view.h"
#include "platform/gui/resources.h"
#include "platform/gui/windows.h"
#include "ui/resource_ids.h"

namespace {

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

DialogItemTemplate control(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  DialogItemTemplate t;
  t.class_name = cls;
  t.text = text;
  t.id = id;
  t.x = x;
  t.y = y;
  t.cx = cx;
  t.cy = cy;
  t.style = style;
  return t;
}

DialogTemplate tahoma_dialog(const char* caption, int cx, int cy) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.font_face = "Tahoma";
  t.font_points = 8;
  return t;
}

void register_search_dialog() {
  DialogTemplate t = tahoma_dialog("搜索", 260, 160);
  DialogItemTemplate list = control(WC_LISTVIEWA, "", IDC_SEARCH_LIST, 7, 7, 246, 122,
                                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP |
                                        WS_VISIBLE);
  list.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(list);
  t.items.push_back(control("Button", "预览", IDC_SEARCH_PREVIEW, 7, 138, 50, 15, kButton));
  t.items.push_back(control("Button", "添加", IDC_SEARCH_ADD, 145, 138, 50, 15, kButton));
  t.items.push_back(control("Button", "取消", IDC_SEARCH_CANCEL, 203, 138, 50, 15, kButton));
  // Enter presses the hidden default button, so that it closes nothing.
  t.items.push_back(control("Button", "搜索设备", IDC_SEARCH_FIND, 65, 138, 50, 15, BS_DEFPUSHBUTTON | WS_TABSTOP));
  t.items.push_back(control("Button", "手动添加", IDC_SEARCH_MANUAL_ADD, 65, 138, 50, 15, BS_PUSHBUTTON | WS_TABSTOP));
  platform::register_dialog_template(IDD_SEARCH_DIALOG, t);
}

void register_preview_dialog() {
  DialogTemplate t = tahoma_dialog("预览", 286, 188);
  t.items.push_back(control("Static", "视频预览区", IDC_PREVIEW_AREA, 7, 7, 272, 174, SS_CENTER | WS_VISIBLE));
  t.items.push_back(control("Button", "返回", IDC_PREVIEW_BACK, 229, 168, 50, 14, BS_PUSHBUTTON | WS_TABSTOP));
  platform::register_dialog_template(IDD_CAM_PREVIEW_DIALOG, t);
}

// Each edit holds no more than its field of the camera record takes.
void register_add_ipc_dialog() {
  DialogTemplate t = tahoma_dialog("添加IPC", 190, 150);
  constexpr int kLabelX = 12, kEditX = 70, kEditWidth = 108, kRow = 18;
  struct Row { int label, edit; const char* text; DWORD edit_style; } rows[] = {
      {IDC_ADD_IPC_NAME_LABEL, IDC_ADD_IPC_NAME, "相机名称:", kEdit},
      {IDC_ADD_IPC_FIELD1_LABEL, IDC_ADD_IPC_FIELD1, "索引号:", kEdit},
      {IDC_ADD_IPC_FIELD2_LABEL, IDC_ADD_IPC_FIELD2, "端口号:", kEdit},
      {IDC_ADD_IPC_FIELD3_LABEL, IDC_ADD_IPC_FIELD3, "登陆名称:", kEdit},
      {IDC_ADD_IPC_FIELD4_LABEL, IDC_ADD_IPC_FIELD4, "登陆密码:", kEdit | ES_PASSWORD},
  };
  t.items.push_back(control("Static", "相机类型:", IDC_ADD_IPC_TYPE_LABEL, kLabelX, 12, 56, 10, kLabel));
  t.items.push_back(control("ComboBox", "", IDC_ADD_IPC_TYPE, kEditX, 10, kEditWidth, 60,
                            CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE));
  int y = 10 + kRow;
  for (const Row& r : rows) {
    t.items.push_back(control("Static", r.text, r.label, kLabelX, y + 2, 56, 10, kLabel));
    t.items.push_back(control("Edit", "", r.edit, kEditX, y, kEditWidth, 13, r.edit_style));
    y += kRow;
  }
  t.items.push_back(control("Button", "确定", IDC_ADD_IPC_OK, 42, y + 6, 50, 15, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE));
  t.items.push_back(control("Button", "返回", IDC_ADD_IPC_BACK, 100, y + 6, 50, 15, kButton));
  platform::register_dialog_template(IDD_ADD_IPC_DIALOG, t);
}

}  // namespace

void register_search_templates() {
  register_search_dialog();
  register_preview_dialog();
  register_add_ipc_dialog();
}

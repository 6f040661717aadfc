/*
 * Builds the templates of the search list, camera preview and add IP camera dialogs in code and
 * registers each under its dialog ID, so the dialogs made from those IDs take their controls,
 * sizes and styles from here.
 */
#include "ui/search_templates.h"

#include "platform/gui/combo_box.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/list_view.h"
#include "platform/gui/resources.h"
#include "platform/gui/windows.h"
#include "ui/dialog_template_parts.h"
#include "ui/resource_ids.h"

namespace {

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
void register_search_dialog() {
  DialogTemplate t = tahoma_dialog("搜索", 260, 160, kCentredDialogStyle);
  // Single selection matches SearchDlg's one chosen row; LVS_SHOWSELALWAYS keeps that row marked
  // while a button has the focus.
  DialogItemTemplate list = dialog_item(WC_LISTVIEWA, "", IDC_SEARCH_LIST, 7, 7, 246, 122,
                                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP);
  list.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(list);
  t.items.push_back(dialog_item("Button", "预览", IDC_SEARCH_PREVIEW, 7, 138, 50, 15, kButton));
  t.items.push_back(dialog_item("Button", "添加", IDC_SEARCH_ADD, 145, 138, 50, 15, kButton));
  t.items.push_back(dialog_item("Button", "取消", IDC_SEARCH_CANCEL, 203, 138, 50, 15, kButton));
  // Enter presses the hidden default button, so that it closes nothing.
  t.items.push_back(
      dialog_item("Button", "搜索设备", IDC_SEARCH_FIND, 65, 138, 50, 15, BS_DEFPUSHBUTTON | WS_TABSTOP, false));
  // Built hidden as well, at the same place as the search button; SearchDlg still maps its click.
  t.items.push_back(dialog_item("Button", "手动添加", IDC_SEARCH_MANUAL_ADD, 65, 138, 50, 15, kButton, false));
  platform::register_dialog_template(IDD_SEARCH_DIALOG, t);
}

void register_preview_dialog() {
  DialogTemplate t = tahoma_dialog("预览", 286, 188, kCentredDialogStyle);
  t.items.push_back(dialog_item("Static", "视频预览区", IDC_PREVIEW_AREA, 7, 7, 272, 174, SS_CENTER));
  // The back button is made hidden too, over the bottom right of the preview area.
  t.items.push_back(dialog_item("Button", "返回", IDC_PREVIEW_BACK, 229, 168, 50, 14, kButton, false));
  platform::register_dialog_template(IDD_CAM_PREVIEW_DIALOG, t);
}

// Each edit holds no more than its field of the camera record takes.
void register_add_ipc_dialog() {
  DialogTemplate t = tahoma_dialog("添加IPC", 190, 150, kCentredDialogStyle);
  // Rows lie kRow apart, and each label sits two units below its edit's top so their texts line
  // up.
  constexpr int kLabelX = 12, kEditX = 70, kEditWidth = 108, kRow = 18;
  // Only the password row adds ES_PASSWORD, so only its text is masked.
  struct Row { int label, edit; const char* text; DWORD edit_style; } rows[] = {
      {IDC_ADD_IPC_NAME_LABEL, IDC_ADD_IPC_NAME, "相机名称:", kEdit},
      {IDC_ADD_IPC_FIELD1_LABEL, IDC_ADD_IPC_FIELD1, "索引号:", kEdit},
      {IDC_ADD_IPC_FIELD2_LABEL, IDC_ADD_IPC_FIELD2, "端口号:", kEdit},
      {IDC_ADD_IPC_FIELD3_LABEL, IDC_ADD_IPC_FIELD3, "登陆名称:", kEdit},
      {IDC_ADD_IPC_FIELD4_LABEL, IDC_ADD_IPC_FIELD4, "登陆密码:", kEdit | ES_PASSWORD},
  };
  t.items.push_back(dialog_item("Static", "相机类型:", IDC_ADD_IPC_TYPE_LABEL, kLabelX, 12, 56, 10, kLabel));
  // For a drop-down list the height of 60 is that of the opened list, not of the closed box.
  t.items.push_back(dialog_item("ComboBox", "", IDC_ADD_IPC_TYPE, kEditX, 10, kEditWidth, 60,
                                CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP));
  // The five rows start one step below the type box: 28, 46, 64, 82 and 100, leaving y at 118.
  int y = 10 + kRow;
  for (const Row& r : rows) {
    t.items.push_back(dialog_item("Static", r.text, r.label, kLabelX, y + 2, 56, 10, kLabel));
    t.items.push_back(dialog_item("Edit", "", r.edit, kEditX, y, kEditWidth, 13, r.edit_style));
    y += kRow;
  }
  // Both buttons sit six units below the end of the rows, at 124.
  t.items.push_back(dialog_item("Button", "确定", IDC_ADD_IPC_OK, 42, y + 6, 50, 15, BS_DEFPUSHBUTTON | WS_TABSTOP));
  t.items.push_back(dialog_item("Button", "返回", IDC_ADD_IPC_BACK, 100, y + 6, 50, 15, kButton));
  platform::register_dialog_template(IDD_ADD_IPC_DIALOG, t);
}

}  // namespace

void register_search_templates() {
  register_search_dialog();
  register_preview_dialog();
  register_add_ipc_dialog();
}

/*
 * Draws the program's pictures in code and registers them, with dialog templates, under the
 * resource ids the windows load them by. register_app_resources does all of this registration,
 * including the templates of the other dialogs. Each picture is built as premultiplied ARGB words,
 * row by row, and encoded to PNG. Every pixel is sampled at its centre and coloured by the sign of
 * its distance to rounded rectangles and circles.
 */
#include "ui/app_resources.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/image_codec.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_view.h"
#include "platform/gui/resources.h"
#include "platform/gui/windows.h"
#include "ui/config_cam_templates.h"
#include "ui/dialog_template_parts.h"
#include "ui/export_templates.h"
#include "ui/resource_ids.h"
#include "ui/search_templates.h"
#include "ui/sys_set_templates.h"

namespace {

constexpr int kFaceWidth = 612;
constexpr int kFaceHeight = 428;

// The alpha goes in the top byte, and each colour is scaled by alpha/255 with integer division.
// For example, a=90 and r=255 give a red of 90.
uint32_t premultiplied(int a, int r, int g, int b) {
  return (uint32_t(a) << 24) | (uint32_t(r * a / 255) << 16) | (uint32_t(g * a / 255) << 8) |
         uint32_t(b * a / 255);
}

// Distance from (x, y) to the edge of a rounded rectangle; negative inside.
double rounded_rect_distance(double x, double y, double left, double top, double right,
                             double bottom, double radius) {
  // Clamping gives the nearest point of the rectangle shrunk by the radius, and the distance to it
  // less the radius is the signed distance. For the body (3,8)-(29,27) with radius 4, the point
  // (1,1) clamps to (7,12), giving hypot(6,11)-4 ≈ 8.5, which is outside. A point deep inside
  // gives -radius; callers use only the sign.
  double cx = std::clamp(x, left + radius, right - radius);
  double cy = std::clamp(y, top + radius, bottom - radius);
  return std::hypot(x - cx, y - cy) - radius;
}

std::vector<uint8_t> encode(const std::vector<uint32_t>& pixels, int w, int h) {
  std::vector<uint8_t> png;
  // The rows are contiguous, so the stride is four bytes times the width.
  platform::gdi::encode_png(pixels.data(), w, h, w * 4, &png);
  return png;
}

// A camera body with a lens, in the program's blue, on a see-through square.
std::vector<uint8_t> draw_camera_icon(int size) {
  // A zero word is fully transparent, so any pixel outside every shape stays see-through.
  std::vector<uint32_t> px(size_t(size) * size, 0);
  // The shapes are laid out on a 32-unit square. At size 16, s is 0.5, so pixel 0 samples the
  // point 1.0.
  double s = size / 32.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double fx = (x + 0.5) / s, fy = (y + 0.5) / s;
      double body = rounded_rect_distance(fx, fy, 3, 8, 29, 27, 4);
      double lens = std::hypot(fx - 16, fy - 17.5) - 6;
      double pupil = std::hypot(fx - 16, fy - 17.5) - 3;
      uint32_t& p = px[size_t(y) * size + x];
      // The shapes are tested from the innermost outward, so the pupil covers the lens and the
      // lens covers the body. The last case is a small rounded tab above the body, in the body's
      // colour.
      if (pupil < 0) p = premultiplied(255, 20, 60, 130);
      else if (lens < 0) p = premultiplied(255, 255, 255, 255);
      else if (body < 0) p = premultiplied(255, 36, 110, 200);
      else if (rounded_rect_distance(fx, fy, 11, 4, 21, 10, 2) < 0) p = premultiplied(255, 36, 110, 200);
    }
  }
  return encode(px, size, size);
}

void register_about_box() {
  DialogTemplate t = tahoma_dialog("关于 Tarnwick", 200, 60, kModalDialogStyle);
  t.items.push_back(dialog_item("Static", "", IDR_MAINFRAME, 12, 12, 20, 20, SS_ICON));
  t.items.push_back(dialog_item("Static", "Tarnwick Version 1.0", -1, 42, 16, 110, 10, SS_LEFT));
  t.items.push_back(dialog_item("Button", "确定", IDOK, 150, 38, 44, 14, BS_DEFPUSHBUTTON | WS_TABSTOP));
  platform::register_dialog_template(IDD_ABOUTBOX, t);
}

// The positions are placed again in pixels by the dialog itself; these only
// give the controls' kinds and a sensible first layout.
void register_main_dialog() {
  // WS_POPUP with no caption style, so the window draws its own title row from the buttons below.
  DialogTemplate t = tahoma_dialog("Tarnwick看护", 408, 263, WS_POPUP | WS_SYSMENU);
  t.font_points = 9;
  DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  // The title row, banner and list title are buttons that only show their
  // skin's picture; the keyboard passes them by.
  DWORD picture = BS_PUSHBUTTON;
  t.items.push_back(dialog_item("Button", "", IDC_APP_ICON, 13, 9, 16, 15, picture));
  t.items.push_back(dialog_item("Button", "", IDC_APP_NAME, 30, 11, 55, 11, picture));
  t.items.push_back(dialog_item("Button", "", IDC_APP_MIN, 360, 9, 10, 15, button));
  t.items.push_back(dialog_item("Button", "", IDC_APP_CLOSE, 376, 11, 11, 11, button));
  t.items.push_back(dialog_item("Button", "", IDC_BANNER, 9, 25, 389, 86, picture));
  t.items.push_back(dialog_item("Button", "", IDC_CAM_LIST_TITLE, 9, 111, 389, 21, picture));
  // A sunken edge, as dialog editors give a list; the skin draws its frame
  // there.
  DialogItemTemplate list = dialog_item(WC_LISTVIEWA, "", IDC_DEVICE_LIST, 9, 132, 389, 74,
                                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP);
  // The sunken edge is an extended style, so it is set on the item after dialog_item builds it.
  list.ex_style = WS_EX_CLIENTEDGE;
  t.items.push_back(list);
  t.items.push_back(dialog_item("Button", "配置", IDC_DEVICE_CONFIG, 0, 0, 38, 18, button));
  t.items.push_back(dialog_item("Button", "导出录像", IDC_DEVICE_EXPORT, 0, 0, 46, 18, button));
  t.items.push_back(dialog_item("Button", "删除", IDC_DEVICE_DELETE, 0, 0, 38, 18, button));
  t.items.push_back(dialog_item("Button", "添加", IDC_ADD_DEVICE, 100, 222, 81, 18, button));
  t.items.push_back(dialog_item("Button", "   系统设置", IDC_SYS_SET, 233, 222, 81, 18, button));
  platform::register_dialog_template(IDD_MAIN_DIALOG, t);
}

void register_background() {
  platform::register_dialog_template(IDD_BACKGROUND, tahoma_dialog("", 413, 257, WS_POPUP));
}

}  // namespace

std::vector<uint8_t> draw_background_png() {
  std::vector<uint32_t> px(size_t(kFaceWidth) * kFaceHeight);
  const double rim = 8, radius = 10;
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      // The panel is inset by the rim on every side, leaving an 8-pixel margin for the shadow.
      double d = rounded_rect_distance(x + 0.5, y + 0.5, rim, rim, kFaceWidth - rim,
                                       kFaceHeight - rim, radius);
      uint32_t& p = px[size_t(y) * kFaceWidth + x];
      if (d <= -1) {
        // The panel: white, with a pale blue band behind the title row.
        bool band = y < rim + 32;
        // The band covers y below 40, which is the panel's first 32 rows below the rim.
        p = band ? premultiplied(255, 232, 242, 252) : premultiplied(255, 255, 255, 255);
      } else if (d < 0) {
        p = premultiplied(255, 150, 160, 175);  // a one-pixel border line
      } else {
        // The soft shadow fades out over the rim.
        double a = 90 * std::pow(std::max(0.0, 1 - d / rim), 2);
        // The shadow is 90 at the border (d=0), 90·0.5² ≈ 22 at d=4, and 0 from d=8 outward, where
        // alpha, and so every channel, is zero.
        p = premultiplied(int(a), 0, 0, 0);
      }
    }
  }
  return encode(px, kFaceWidth, kFaceHeight);
}

void register_app_resources() {
  // The background is stored under the resource type "PNG", as encoded bytes rather than as a
  // bitmap.
  platform::register_resource("PNG", MAKEINTRESOURCE(IDB_BACKGROUND_PNG), draw_background_png());
  platform::register_string(IDS_ABOUTBOX, "关于 Tarnwick(&A)...");
  // The same two sizes, 16 and 32, serve both the frame icon and the application icon; the camera
  // icon is drawn at 25 and 32.
  std::vector<std::vector<uint8_t>> icon = {draw_camera_icon(16), draw_camera_icon(32)};
  platform::register_icon(IDR_MAINFRAME, icon);
  platform::register_icon(IDI_APP, icon);
  platform::register_icon(IDI_CAMERA, {draw_camera_icon(25), draw_camera_icon(32)});
  register_about_box();
  register_main_dialog();
  register_background();
  // The other dialogs' templates are registered by their own modules, called here so that one call
  // registers every resource.
  register_config_cam_templates();
  register_search_templates();
  register_sys_set_templates();
  register_export_templates();
}

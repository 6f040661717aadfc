/*
 * Edits a channel's name and, by camera type, its connection fields, and shows a QR code of the
 * device identifier while the pointer rests on the QR button. OnInitDialog fills four shared
 * label/edit pairs from camera_table[channel], limits each edit to its field's size and remembers
 * the texts it showed. SaveCameraPage picks a save routine by camera type. Each routine reads the
 * edits through ReadFields, which copies only texts the user changed, and then saves the record.
 * PreTranslateMessage follows the pointer over the QR button and hides the video area, and OnPaint
 * draws the code in that square.
 */
#include "ui/para_config_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "capture/camera_preview.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "platform/gui/edit.h"
#include "ui/qr_encoder.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kFieldPairs = 4;
// kFieldLabels[i] pairs with kFieldEdits[i]; each camera type uses the first n pairs and hides the
// rest.
const int kFieldLabels[kFieldPairs] = {IDC_CAM_FIELD1_LABEL, IDC_CAM_FIELD2_LABEL, IDC_CAM_FIELD3_LABEL,
                                       IDC_CAM_FIELD4_LABEL};
const int kFieldEdits[kFieldPairs] = {IDC_CAM_FIELD1, IDC_CAM_FIELD2, IDC_CAM_FIELD3, IDC_CAM_FIELD4};
constexpr char kPasswordChar = '*';
// Five digits hold the largest port; SaveOnvifCamera still checks the range, because five digits
// also allow 99999.
constexpr int kPortDigits = 5;
constexpr long kMaxPort = 65535;

const char kNameEmpty[] = "相机名称为空,请重新填写!\n";
const char kUserEmpty[] = "相机登陆用户名为空,请重新填写!\n";

// A monochrome bitmap of the symbol with its quiet zone: rows of 16-bit
// words, a set bit white.
std::vector<uint8_t> symbol_bits(const QrEncoder& qr) {
  const int side = qr_drawing::bitmap_side(qr);
  // Rows are padded to whole 16-bit words, as CreateBitmap expects: side 29 gives (29+15)/16 = 2
  // words, so 4 bytes per row.
  const int row_bytes = ((side + 15) / 16) * 2;
  // Every bit starts white. A dark pixel x clears bit 0x80 >> (x % 8) of byte x / 8, most
  // significant first: x = 10 clears 0x20 in byte 1.
  std::vector<uint8_t> bits(size_t(row_bytes) * side, 0xFF);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (qr_drawing::bitmap_pixel_dark(qr, x, y)) bits[size_t(y) * row_bytes + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  return bits;
}

}  // namespace

BEGIN_MESSAGE_MAP(ParaConfigDlg, ConfigPage)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ParaConfigDlg::ParaConfigDlg() : ConfigPage(IDD_PARA_CONFIG, IDC_PAGE_SAVE, IDC_PARA_BACK) {}

BOOL ParaConfigDlg::OnInitDialog() {
  ConfigPage::OnInitDialog();
  // The page object serves every run of the sheet: each starts unhovered,
  // without a picture.
  qr_hover = qr_hover_last = 0;
  preview_shown = false;
  const CameraRecord& camera = camera_table[channel];
  SetDlgItemText(IDC_CAM_NAME, camera.name);
  // The size includes the terminating zero, which LimitField leaves room for.
  LimitField(IDC_CAM_NAME, sizeof camera.name, false);
  switch (camera.type) {
    case kCameraPc:
      ShowFieldPairs(0);
      ShowPreview();
      break;
    case kCameraOnvif: {
      const OnvifCameraSource& onvif = camera.source.onvif;
      const char* labels[kFieldPairs] = {"IP地址:", "端口号:", "登陆名称:", "登陆密码:"};
      char port[16];
      std::snprintf(port, sizeof port, "%d", onvif.port);
      const char* values[kFieldPairs] = {onvif.ip, port, onvif.user, onvif.password};
      for (int i = 0; i < kFieldPairs; ++i) {
        SetDlgItemText(kFieldLabels[i], labels[i]);
        SetDlgItemText(kFieldEdits[i], values[i]);
      }
      LimitField(IDC_CAM_FIELD1, sizeof onvif.ip, false);
      SendDlgItemMessage(IDC_CAM_FIELD2, EM_LIMITTEXT, kPortDigits);
      // With digits only and the five-digit limit, the box holds at most 99999.
      CWnd::ModifyStyle(::GetDlgItem(m_hWnd, IDC_CAM_FIELD2), 0, ES_NUMBER, 0);
      LimitField(IDC_CAM_FIELD3, sizeof onvif.user, false);
      LimitField(IDC_CAM_FIELD4, sizeof onvif.password, true);
      ShowFieldPairs(4);
      break;
    }
    case kCameraUrl: {
      const UrlCameraSource& url = camera.source.url;
      // URL cameras use three pairs; ShowFieldPairs(3) hides the fourth.
      const char* labels[3] = {"URL地址:", "登陆名称:", "登陆密码:"};
      const char* values[3] = {url.url, url.user, url.password};
      for (int i = 0; i < 3; ++i) {
        SetDlgItemText(kFieldLabels[i], labels[i]);
        SetDlgItemText(kFieldEdits[i], values[i]);
      }
      LimitField(IDC_CAM_FIELD1, sizeof url.url, false);
      LimitField(IDC_CAM_FIELD2, sizeof url.user, false);
      LimitField(IDC_CAM_FIELD3, sizeof url.password, true);
      ShowFieldPairs(3);
      break;
    }
    // Other types show only the name, and SaveCameraPage refuses to save them.
    default:
      ShowFieldPairs(0);
      break;
  }
  // Taken after the boxes are filled, so ReadFields can tell which texts the user changed. An
  // untouched field keeps its stored bytes exactly.
  RememberShownTexts();
  return TRUE;
}

void ParaConfigDlg::RememberShownTexts() {
  GetDlgItemText(IDC_CAM_NAME, shown_name_);
  for (int i = 0; i < kFieldPairs; ++i) GetDlgItemText(kFieldEdits[i], shown_fields_[i]);
}

const CString& ParaConfigDlg::ShownText(int id) const {
  for (int i = 0; i < kFieldPairs; ++i)
    if (kFieldEdits[i] == id) return shown_fields_[i];
  // Any id that is not one of the four edits gets the name's text; IDC_CAM_NAME is the only such
  // id in use.
  return shown_name_;
}

void ParaConfigDlg::LimitField(int id, size_t field_size, bool masked) {
  // Room for the terminating zero.
  SendDlgItemMessage(id, EM_LIMITTEXT, WPARAM(field_size - 1));
  // Zero turns masking off. The edits are reused across camera types and sheet runs, so a field
  // that showed a password can later show plain text.
  SendDlgItemMessage(id, EM_SETPASSWORDCHAR, masked ? WPARAM(BYTE(kPasswordChar)) : 0);
}

void ParaConfigDlg::ShowFieldPairs(int count) {
  ShowControl(IDC_CAM_NAME_LABEL, true);
  ShowControl(IDC_CAM_NAME, true);
  for (int i = 0; i < kFieldPairs; ++i) {
    ShowControl(kFieldLabels[i], i < count);
    ShowControl(kFieldEdits[i], i < count);
  }
}

// The channel's main pictures, shown in the video area while the sheet is
// open; the sheet takes the display away when it closes. A channel whose
// camera does not run gets none: nothing would ever paint the display.
void ParaConfigDlg::ShowPreview() {
  CWnd* area = GetDlgItem(IDC_VIDEO_AREA);
  if (!area) return;
  bool capturing = false;
  // The runtime is looked at only inside with_channel_objects, and only whether a capture exists
  // is taken out of it.
  with_channel_objects(channel, [&](ChannelRuntime& rt) { capturing = rt.camera_capture != nullptr; });
  if (!capturing) return;
  CRect client;
  area->GetClientRect(&client);
  // preview_shown is true only when a display was made; OnCtlColor uses it to paint an empty area
  // black.
  preview_shown = show_channel_preview(channel, area->m_hWnd, client.Width(), client.Height()) != nullptr;
}

// Without a picture the video area is an empty (black) one, not the
// page's plain background with the word "视频区".
HBRUSH ParaConfigDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  if (!preview_shown && wnd && wnd->GetDlgCtrlID() == IDC_VIDEO_AREA) {
    dc->SetTextColor(RGB(0, 0, 0));
    return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  }
  return ConfigPage::OnCtlColor(dc, wnd, ctl_color);
}

bool ParaConfigDlg::SaveCameraPage() {
  CameraRecord& camera = camera_table[channel];
  switch (camera.type) {
    case kCameraPc: return SavePcCamera(camera);
    case kCameraOnvif: return SaveOnvifCamera(camera);
    case kCameraUrl: return SaveUrlCamera(camera);
    default: return false;
  }
}

bool ParaConfigDlg::ReadFields(std::span<EditField> fields) {
  for (EditField& f : fields) {
    // Every field is read and checked before any target is written. A missing value therefore
    // leaves all targets untouched, and a null refusal (the passwords) lets a field stay empty.
    GetDlgItemText(f.id, f.text);
    if (f.text.IsEmpty() && f.refusal) {
      TellUser(f.refusal);
      return false;
    }
  }
  for (EditField& f : fields)
    if (f.text != ShownText(f.id)) CopyField(f.target, f.size, f.text);
  return true;
}

bool ParaConfigDlg::SavePcCamera(CameraRecord& camera) {
  char name[sizeof camera.name];
  std::memcpy(name, camera.name, sizeof name);
  EditField fields[] = {{IDC_CAM_NAME, kNameEmpty, name, sizeof name}};
  if (!ReadFields(fields)) return false;
  // An unchanged name means nothing is saved and the channel is not renamed.
  if (std::strcmp(name, camera.name) == 0) return true;
  std::memcpy(camera.name, name, sizeof name);
  camera_record_save(channel, &camera);
  rename_channel(channel);
  return true;
}

// The record changes only when every field is acceptable.
bool ParaConfigDlg::SaveOnvifCamera(CameraRecord& camera) {
  // The save works on copies of the name and the source, so a refused field or a bad port leaves
  // the record unchanged.
  OnvifCameraSource onvif = camera.source.onvif;
  char name[sizeof camera.name], port[16];
  std::memcpy(name, camera.name, sizeof name);
  // The port goes through text. An untouched box gives this same text back, so a stored port
  // outside 1..65535 is refused even if the user never touched it.
  std::snprintf(port, sizeof port, "%d", onvif.port);
  EditField fields[] = {{IDC_CAM_NAME, kNameEmpty, name, sizeof name},
                        {IDC_CAM_FIELD1, "相机IP地址为空,请重新填写!\n", onvif.ip, sizeof onvif.ip},
                        {IDC_CAM_FIELD2, "相机端口号为空,请重新填写!\n", port, sizeof port},
                        {IDC_CAM_FIELD3, kUserEmpty, onvif.user, sizeof onvif.user},
                        {IDC_CAM_FIELD4, nullptr, onvif.password, sizeof onvif.password}};
  if (!ReadFields(fields)) return false;
  // "554" gives 554 and is kept; "0" and "70000" are refused; an empty box was already refused by
  // ReadFields.
  long port_number = std::strtol(port, nullptr, 10);
  if (port_number < 1 || port_number > kMaxPort) {
    TellUser("相机端口号无效,请重新填写!\n");
    return false;
  }
  onvif.port = int32_t(port_number);
  std::memcpy(camera.name, name, sizeof name);
  camera.source.onvif = onvif;
  camera_record_save(channel, &camera);
  return true;
}

bool ParaConfigDlg::SaveUrlCamera(CameraRecord& camera) {
  // As for ONVIF cameras, copies keep the record unchanged until every field is acceptable.
  UrlCameraSource url = camera.source.url;
  char name[sizeof camera.name];
  std::memcpy(name, camera.name, sizeof name);
  EditField fields[] = {{IDC_CAM_NAME, kNameEmpty, name, sizeof name},
                        {IDC_CAM_FIELD1, "相机URL为空,请重新填写!\n", url.url, sizeof url.url},
                        {IDC_CAM_FIELD2, kUserEmpty, url.user, sizeof url.user},
                        {IDC_CAM_FIELD3, nullptr, url.password, sizeof url.password}};
  if (!ReadFields(fields)) return false;
  std::memcpy(camera.name, name, sizeof name);
  camera.source.url = url;
  camera_record_save(channel, &camera);
  return true;
}

BOOL ParaConfigDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_MOUSEMOVE) {
    POINT cursor;
    ::GetCursorPos(&cursor);
    CRect button;
    if (CWnd* qr_button = GetDlgItem(IDC_QR_CODE)) qr_button->GetWindowRect(&button);
    // Both rectangles are in screen coordinates, from GetCursorPos and GetWindowRect.
    qr_hover = ::PtInRect(&button, cursor) ? 1 : 0;
    // The page is redrawn only when the pointer enters or leaves the button, not on every move.
    if (qr_hover != qr_hover_last) {
      // The video area gives way to the code and comes back after it; the
      // paint handler draws the code while the pointer stays.
      ShowControl(IDC_VIDEO_AREA, qr_hover == 0);
      CRect square = QrSquare();
      // TRUE erases the square. When the pointer leaves, the code is wiped before the video area
      // shows again.
      InvalidateRect(&square, TRUE);
      // The paint happens now instead of waiting for the next idle message.
      UpdateWindow();
    }
    qr_hover_last = qr_hover;
  }
  return ConfigPage::PreTranslateMessage(msg);
}

void ParaConfigDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  // When not hovering, painting only validates the region; erasing was already done by
  // InvalidateRect.
  if (qr_hover) DrawUidQrCode(dc);
  ::EndPaint(m_hWnd, &ps);
}

CRect ParaConfigDlg::QrSquare() const {
  CRect client;
  GetClientRect(&client);
  // The square's side comes from the page size, and its corner is fixed at kLeft, kTop.
  int side = qr_drawing::page_square_side(client.Width(), client.Height());
  return CRect(qr_drawing::kLeft, qr_drawing::kTop, qr_drawing::kLeft + side, qr_drawing::kTop + side);
}

void ParaConfigDlg::DrawUidQrCode(HDC dc) {
  char uid[32] = {};
  sysconf_get_uid(uid);
  const std::string text = qr_drawing::uid_text(uid, channel);
  // With nothrow, a failed allocation draws nothing; no exception leaves the paint handler.
  std::unique_ptr<QrEncoder> qr(new (std::nothrow) QrEncoder());
  // If encoding fails, nothing is drawn and the square stays erased.
  if (!qr || !qr->Encode(QrEncoder::kLevelM, 0, 1, QrEncoder::kAutoMask, text.c_str(), 0)) return;

  const int side = qr_drawing::bitmap_side(*qr);
  std::vector<uint8_t> bits = symbol_bits(*qr);
  // One plane at one bit per pixel, from the rows that symbol_bits built.
  HBITMAP bitmap = ::CreateBitmap(side, side, 1, 1, bits.data());
  HDC memory = ::CreateCompatibleDC(dc);
  if (bitmap && memory) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    CRect square = QrSquare();
    ::SetStretchBltMode(dc, COLORONCOLOR);
    // A monochrome source takes the target's colours: light modules white.
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::StretchBlt(dc, square.left, square.top, square.Width(), square.Height(), memory, 0, 0, side, side, SRCCOPY);
    ::SelectObject(memory, old);
  }
  // The DC and the bitmap are freed separately, since either creation may fail alone.
  if (memory) ::DeleteDC(memory);
  if (bitmap) ::DeleteObject(bitmap);
}

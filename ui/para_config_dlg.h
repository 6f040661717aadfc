// The "参数设置" page: the camera's name (and for network cameras its
// address and login), the live picture of a PC camera in the video area,
// and, while the pointer rests on "二维码", the QR code of the device
// identifier that the remote viewer app scans.
#pragma once
#include <span>

#include "store/config_files.h"
#include "ui/config_page.h"

class ParaConfigDlg : public ConfigPage {
 public:
  ParaConfigDlg();

  // By camera type: a PC camera's new name is stored and its capture
  // restarted so that the picture shows it (an unchanged name does
  // nothing); a network camera's fields are stored, its channel left
  // alone. False with nothing stored when a required field is empty.
  bool SaveCameraPage();
  bool SavePage() override { return SaveCameraPage(); }
  BOOL PreTranslateMessage(MSG* msg) override;

  // Draws the code into the page's client area at (140, 70), a square of
  // half the smaller client dimension. Nothing when it cannot be encoded.
  void DrawUidQrCode(HDC dc);
  // Where the code lies on the page.
  CRect QrSquare() const;

  int qr_hover = 0;
  int qr_hover_last = 0;
  // The video area shows the channel's live picture (else it is black).
  bool preview_shown = false;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowFieldPairs(int count);
  void ShowPreview();
  bool SavePcCamera(CameraRecord& camera);
  bool SaveOnvifCamera(CameraRecord& camera);
  bool SaveUrlCamera(CameraRecord& camera);
  // An edit and the record field it is copied into.
  struct EditField {
    int id;
    const char* refusal;  // null: it may stay empty
    char* target;
    size_t size;
    CString text = CString();
  };
  // Reads the edits in order; the first empty one with a refusal is told
  // and nothing is copied. Otherwise each text the user edited goes into
  // its field; the targets of the others keep what the record holds now,
  // so a change made meanwhile (a remote viewer's new name) stays.
  bool ReadFields(std::span<EditField> fields);
  void RememberShownTexts();
  const CString& ShownText(int id) const;
  CString shown_name_;
  CString shown_fields_[4];
  void LimitField(int id, size_t field_size, bool masked);
};

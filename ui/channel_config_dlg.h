// The "编码设置" page: picture size, frame rate, key-frame interval and bit
// rate of the main and the sub stream, applied to the running capture and
// both encoders.
#pragma once
#include "ui/config_page.h"

class ChannelConfigDlg : public ConfigPage {
 public:
  ChannelConfigDlg();

  // Stores the page's choices, saves the camera file and hands them to the
  // running capture and encoders. False with nothing stored when any box
  // has no choice (a stored rate outside the offered items leaves its box
  // empty).
  bool SaveStreamPage();
  bool SavePage() override { return SaveStreamPage(); }

 protected:
  BOOL OnInitDialog() override;
};

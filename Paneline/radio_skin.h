// The look of a skinned radio button: eight state bands (unchecked and
// checked, each normal, hot, pressed and disabled).
#pragma once
#include "Paneline/state_box_skin.h"

class CRadioSkin : public CStateBoxSkin {
 public:
  static constexpr UINT kBandCount = 8;
  ESkinType GetType() override { return SKIN_RADIO; }
};

// The look of a skinned check box: twelve state bands (unchecked, checked
// and indeterminate, each normal, hot, pressed and disabled).
#pragma once
#include "Paneline/state_box_skin.h"

class CCheckSkin : public CStateBoxSkin {
 public:
  static constexpr UINT kBandCount = 12;
  ESkinType GetType() override { return SKIN_CHECK; }
};

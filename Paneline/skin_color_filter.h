// The colour filter that re-tints a whole skin while it is read: every
// colour is moved in a byte-sized hue/saturation/lightness space by three
// signed amounts.
#pragma once
#include "platform/gui/windows.h"

class CSkinColorFilter {
 public:
  CSkinColorFilter(char hue, char saturation, char lightness);

  // Replaces `color` by its filtered value.
  void Apply(COLORREF& color) const;

  char GetHue() const { return m_hue; }
  char GetSaturation() const { return m_saturation; }
  char GetLightness() const { return m_lightness; }

 private:
  signed char m_hue;
  signed char m_saturation;
  signed char m_lightness;
};

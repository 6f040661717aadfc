/*
 * Re-tints a colour in three steps: it converts the colour to byte-scaled hue, saturation and
 * lightness, shifts each channel by the filter's signed amounts, and converts back through a
 * floating-point routine. The hue wraps round the circle, while saturation and lightness move in
 * proportion towards their limits.
 */
#include "Paneline/skin_color_filter.h"

#include <algorithm>

namespace {

// Byte-sized hue, saturation and lightness; a full hue circle is 255 steps
// on the way back, greys have hue 170.
struct Hsl {
  int h, s, l;
};

Hsl ToHsl(int r, int g, int b) {
  int max = std::max({r, g, b}), min = std::min({r, g, b});
  // Lightness is (max + min) / 2 on a 0..255 scale, rounded. Pure red gives ((255 + 0) * 255 +
  // 255) / 510 = 128.
  Hsl out{170, 0, ((max + min) * 255 + 255) / 510};
  if (max == min) return out;
  int range = max - min, sum = max + min;
  out.s = out.l <= 127 ? (range * 255 + sum / 2) / sum
                       : (range * 255 + (510 - sum) / 2) / (510 - sum);
  // Each channel's distance from the largest, scaled to 42 steps and rounded, places the hue
  // within the sector of the largest channel.
  int dr = ((max - r) * 42 + range / 2) / range;
  int dg = ((max - g) * 42 + range / 2) / range;
  int db = ((max - b) * 42 + range / 2) / range;
  int h = r == max ? db - dg : g == max ? 85 + dr - db : 170 + dg - dr;
  // Negative hues, such as red with blue above green, wrap round to the top of the byte circle.
  out.h = ((h % 256) + 256) % 256;
  return out;
}

// Moves a byte value towards 255 (positive amounts) or 0 (negative ones) by
// amount/128 of the room it has.
int Shift(int value, int amount) {
  // For example, value 100 with amount 64 moves half its room: 100 + 155 * 64 / 128 = 177. Amount
  // -64 gives 100 - 50 = 50.
  int moved = amount > 0 ? value + ((255 - value) * amount) / 128 : value + (value * amount) / 128;
  return std::clamp(moved, 0, 255);
}

float HueToValue(float m1, float m2, float x) {
  if (x > 360.0f) x -= 360.0f;
  if (x < 0.0f) x += 360.0f;
  if (x < 60.0f) return m1 + (m2 - m1) * x / 60.0f;
  if (x < 180.0f) return m2;
  if (x < 240.0f) return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
  return m1;
}

COLORREF ToRgb(const Hsl& c) {
  float h = float(c.h) * 360.0f / 255.0f;
  float s = float(c.s) / 255.0f;
  float l = float(c.l) / 255.0f;
  if (s == 0.0f) {
    int grey = int(l * 255.0f);
    return RGB(grey, grey, grey);
  }
  float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  float m1 = 2.0f * l - m2;
  return RGB(int(HueToValue(m1, m2, h + 120.0f) * 255.0f), int(HueToValue(m1, m2, h) * 255.0f),
             int(HueToValue(m1, m2, h - 120.0f) * 255.0f));
}

}  // namespace

CSkinColorFilter::CSkinColorFilter(char hue, char saturation, char lightness)
    : m_hue(static_cast<signed char>(hue)),
      m_saturation(static_cast<signed char>(saturation)),
      m_lightness(static_cast<signed char>(lightness)) {}

void CSkinColorFilter::Apply(COLORREF& color) const {
  Hsl hsl = ToHsl(GetRValue(color), GetGValue(color), GetBValue(color));
  // Adding 256 before the modulo keeps the result non-negative when the hue amount is negative.
  hsl.h = (hsl.h + m_hue + 256) % 256;
  hsl.s = Shift(hsl.s, m_saturation);
  hsl.l = Shift(hsl.l, m_lightness);
  color = ToRgb(hsl);
}

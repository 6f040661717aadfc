// The program's resources: dialog templates, strings, icons and the
// background picture, all made by our own code and registered once before
// the first window exists.
#pragma once
#include <cstdint>
#include <vector>

void register_app_resources();
// The 612 x 428 face of the main window as an RGBA PNG: a white rounded
// panel with a soft dark rim, see-through outside it.
std::vector<uint8_t> draw_background_png();

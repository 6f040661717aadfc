// The program's resources are ours: dialog templates (dialog.h), strings,
// icons, bitmaps and raw data (PNG images) are registered as C++ data when
// the program starts, and found again by the resource calls of winuser.h.
// Types and names are MAKEINTRESOURCE numbers or strings (which match
// without regard to case).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/winuser.h"

namespace platform {

void register_resource(LPCSTR type, LPCSTR name, std::vector<uint8_t> bytes);
void register_string(UINT id, std::string gbk);
// An icon of one or more sizes, each a PNG image.
void register_icon(UINT id, std::vector<std::vector<uint8_t>> png_images);

namespace gdi {
struct DecodedImage;
}
// The pixels of a bitmap resource: a BMP or PNG file, or a packed DIB (the
// header, colour table and bits, as the system keeps bitmap resources).
bool decode_bitmap_resource(const uint8_t* data, size_t size, gdi::DecodedImage* out);

}  // namespace platform

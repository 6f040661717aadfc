/*
 * Keeps one process-wide registry of resources that the program registers at start and answers the
 * Win32 resource calls from it. Each type and name becomes a string key, and an HRSRC is simply
 * the address of the registered Resource. LoadResource and LockResource then hand out its byte
 * buffer directly, with nothing copied or freed. Icons are decoded from their PNG images on the
 * first LoadIconA and cached by id. Bitmaps are decoded on every call, and packed DIBs first get a
 * BMP file header. The layer lock guards every registry access.
 */
#include "platform/gui/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/image_codec.h"
#include "platform/gui/window.h"

namespace platform {

namespace {

struct Resource {
  std::vector<uint8_t> bytes;
};

// Integer ids become "#" plus the number and strings are upper-cased in ASCII, so "dlg" and "DLG"
// share a key, and the string "#5" matches MAKEINTRESOURCE(5). A null string becomes the empty
// key.
std::string key_of(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(name)));
  std::string k(name ? name : "");
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return k;
}

// Raw resources keyed by (type, name), strings and PNG icon images by id, and loaded_icons caching
// the HICON built for each icon id.
struct Registry {
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Resource>> data;
  std::map<UINT, std::string> strings;
  std::map<UINT, std::vector<std::vector<uint8_t>>> icons;
  std::map<UINT, HICON> loaded_icons;
};

Registry& registry() {
  // Allocated once and never freed, so the registry stays usable during static destruction.
  static auto* r = new Registry();
  return *r;
}

}  // namespace

void register_resource(LPCSTR type, LPCSTR name, std::vector<uint8_t> bytes) {
  LayerLock lock;
  // Registering the same type and name again frees the old Resource, so any HRSRC or byte pointer
  // handed out for it no longer points at live data.
  auto& slot = registry().data[{key_of(type), key_of(name)}];
  slot = std::make_unique<Resource>();
  slot->bytes = std::move(bytes);
}

void register_string(UINT id, std::string gbk) {
  LayerLock lock;
  registry().strings[id] = std::move(gbk);
}

void register_icon(UINT id, std::vector<std::vector<uint8_t>> png_images) {
  LayerLock lock;
  registry().icons[id] = std::move(png_images);
  // Dropping the cached handle makes the next LoadIconA build the icon from the new images; the
  // old handle is not destroyed here.
  registry().loaded_icons.erase(id);
}

bool decode_bitmap_resource(const uint8_t* data, size_t size, gdi::DecodedImage* out) {
  if (!data) return false;
  if (gdi::decode_image(data, size, out)) return true;
  // A packed DIB, as the system keeps bitmap resources: its header, colour
  // table and bits; the file header is put in front of it.
  if (size < 16) return false;
  auto rd32 = [&](size_t at) { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24; };
  uint32_t header = rd32(0);
  // Only a 12-byte core header or a header of 40 bytes or more is accepted as a packed DIB.
  if (header != 12 && header < 40) return false;
  size_t table = 0;
  if (header >= 40 && size >= 40) {
    uint32_t bpp = data[14] | uint32_t(data[15]) << 8, used = rd32(32), compression = rd32(16);
    // Example: a 40-byte header, 8 bits per pixel and a used count of 0 gives 256 entries of 4
    // bytes, so the table is 1024 bytes. With compression 3 and a 40-byte header, 12 bytes of
    // colour masks follow the header.
    table = size_t(used ? used : (bpp <= 8 ? 1u << bpp : 0)) * 4;
    if (compression == 3 && header == 40) table += 12;
  } else if (header == 12) {
    uint32_t bpp = data[10] | uint32_t(data[11]) << 8;
    // Core-header colour tables use 3 bytes per entry.
    table = bpp <= 8 ? size_t(3) << bpp : 0;
  }
  std::vector<uint8_t> file(14 + size);
  // For the 8-bit example above, the pixel offset is 14 + 40 + 1024 = 1078.
  uint32_t total = uint32_t(file.size()), offset = uint32_t(14 + header + table);
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file[size_t(2 + i)] = uint8_t(total >> (8 * i));
    file[size_t(10 + i)] = uint8_t(offset >> (8 * i));
  }
  std::memcpy(file.data() + 14, data, size);
  return gdi::decode_image(file.data(), file.size(), out);
}

}  // namespace platform

using platform::LayerLock;
using platform::registry;

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  LayerLock lock;
  auto it = registry().data.find({platform::key_of(type), platform::key_of(name)});
  if (it == registry().data.end()) {
    // The handle returned on success stays valid until the same type and name are registered
    // again.
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(it->second.get());
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
  if (!res) return nullptr;
  return reinterpret_cast<platform::Resource*>(res)->bytes.data();
}

LPVOID LockResource(HGLOBAL res) { return res; }

DWORD SizeofResource(HMODULE, HRSRC res) {
  return res ? DWORD(reinterpret_cast<platform::Resource*>(res)->bytes.size()) : 0;
}

// Nothing to free, because the bytes belong to the registry.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE, UINT id, LPSTR out, int size) {
  if (!out || size <= 0) return 0;
  LayerLock lock;
  auto it = registry().strings.find(id);
  if (it == registry().strings.end()) {
    out[0] = 0;
    return 0;
  }
  // Truncates to fit: "Hello world" into a 5-byte buffer copies "Hell", terminates it and returns
  // 4. An unknown id leaves an empty string.
  int n = std::min(int(it->second.size()), size - 1);
  std::memcpy(out, it->second.data(), size_t(n));
  out[n] = 0;
  return n;
}

namespace {

// A plain icon for IDI_APPLICATION and icons nobody registered: a framed
// white square, so that something visible is drawn.
HICON fallback_icon() {
  static HICON icon = [] {
    std::vector<uint32_t> px(32 * 32, 0xFFFFFFFFu);
    for (int i = 0; i < 32; ++i) {
      px[size_t(i)] = px[size_t(31 * 32 + i)] = px[size_t(i * 32)] = px[size_t(i * 32 + 31)] = 0xFF000080u;
    }
    return CreateIconFromPixels(32, 32, px.data());
  }();
  return icon;
}

}  // namespace

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  UINT id = UINT(reinterpret_cast<uintptr_t>(name));
  std::vector<std::vector<uint8_t>> pngs;
  {
    LayerLock lock;
    auto loaded = registry().loaded_icons.find(id);
    if (loaded != registry().loaded_icons.end()) return loaded->second;
    auto it = registry().icons.find(id);
    // Only id 32512 falls back to the framed square; any other unregistered id gives null.
    if (it == registry().icons.end()) return id == 32512 ? fallback_icon() : nullptr;
    // The images are copied so that decoding runs without holding the layer lock. Images that fail
    // to decode are skipped below.
    pngs = it->second;
  }
  std::vector<platform::gdi::IconObject::Image> images;
  for (const auto& bytes : pngs) {
    platform::gdi::DecodedImage img;
    if (!platform::gdi::decode_image(bytes.data(), bytes.size(), &img)) continue;
    platform::gdi::premultiply(img.pixels);
    images.push_back({img.width, img.height, std::move(img.pixels)});
  }
  HICON icon = platform::gdi::create_icon(std::move(images));
  LayerLock lock;
  registry().loaded_icons[id] = icon;
  return icon;
}

namespace {

// A bitmap from decoded pixels: a DIB section of the file's depth when asked
// (24-bit files stay 24-bit), else a 32-bit bitmap.
HBITMAP bitmap_from(const platform::gdi::DecodedImage& img, bool dib, int w, int h) {
  if (w <= 0) w = img.width;
  if (h <= 0) h = img.height;
  HBITMAP bm;
  if (dib) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = WORD(img.bits_per_pixel == 32 ? 32 : 24);
    void* bits = nullptr;
    bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  } else {
    bm = CreateBitmap(w, h, 1, 32, nullptr);
  }
  auto obj = platform::gdi::bitmap_of(bm);
  if (!obj) return nullptr;
  LayerLock lock;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Nearest-neighbour scaling: a 32-pixel-wide image drawn 16 wide samples source column 10
      // for x = 5.
      int sx = int(int64_t(x) * img.width / w), sy = int(int64_t(y) * img.height / h);
      obj->surface->set_pixel(x, y, img.pixels[size_t(sy) * img.width + sx]);
    }
  return bm;
}

bool decode_resource(LPCSTR name, LPCSTR type, platform::gdi::DecodedImage* img) {
  HRSRC res = FindResourceA(nullptr, name, type);
  if (!res) return false;
  auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, res)));
  return platform::decode_bitmap_resource(data, SizeofResource(nullptr, res), img);
}

}  // namespace

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
  platform::gdi::DecodedImage img;
  if (!decode_resource(name, RT_BITMAP, &img)) return nullptr;
  return bitmap_from(img, false, 0, 0);
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int w, int h, UINT flags) {
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    // Icons and cursors come only from the registry; w, h and the other flags are ignored.
    if (flags & LR_LOADFROMFILE) return nullptr;
    return type == IMAGE_ICON ? LoadIconA(nullptr, name) : LoadCursorA(nullptr, name);
  }
  if (type != IMAGE_BITMAP) return nullptr;
  platform::gdi::DecodedImage img;
  // Loading from a file needs a string path, not an integer id.
  bool ok = (flags & LR_LOADFROMFILE) ? (name && !IS_INTRESOURCE(name) && platform::gdi::load_image_file(name, &img))
                                      : decode_resource(name, RT_BITMAP, &img);
  if (!ok) return nullptr;
  return bitmap_from(img, flags & LR_CREATEDIBSECTION, w, h);
}

// Any skin description file through the skin reader: the input is the
// file's text, read beside a few small images that its sections may name
// ("a.bmp", 12 x 36; "b.bmp", 1 x 1). The manager loads it whole (the
// [Default], [Image], [Color] and [Font] sections and every class default),
// and the header, button and tab descriptions it makes are drawn as their
// controls draw them, with the borders and counts the file gave, onto a
// small picture.
//
// What must hold: no number in the file, however absurd, makes the reader
// or the drawing overflow, allocate for a rectangle it does not draw, or
// read outside an image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Paneline/button_skin.h"
#include "Paneline/header_ctrl_skin.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"
#include "Paneline/tab_ctrl_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"
#include "tests/support/bmp_file.h"

namespace {

std::string folder;

// A 24-bit BMP of w x h, its pixels a pattern of the position.
void write_bmp(const std::string& path, int w, int h) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.push_back(uint32_t(x + y) | uint32_t(y * 7 & 0xff) << 8 | uint32_t(x * 20 & 0xff) << 16);
  std::vector<uint8_t> bmp = testing_support::bmp24_bytes(w, h, pixels);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
  }
}

// Draws band `band` of `count` of the image as a nine grid with equal
// borders, as the skinned controls draw their faces.
void draw_face(CDC* dc, CImage* image, int count, int band, int border) {
  CRect source, margins(border, border, border, border), place(2, 2, 58, 22);
  GetStateImageRect(&source, image, UINT(count), band);
  DrawNineGrid(dc, image, &place, &source, &margins);
  DrawNineGridMasked(dc, image, &place, &source, &margins, RGB(255, 0, 255), 128);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/skin-fuzz.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  write_bmp(folder + "/a.bmp", 12, 36);
  write_bmp(folder + "/b.bmp", 1, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder + "/skin.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // The skin's folder is the path up to its last backslash.
  const CString skin = (folder + "\\skin.ini").c_str();
  CSkinManager& manager = CSkinManager::instance();
  manager.LoadSkin(skin);

  CImage picture;
  if (picture.Create(60, -24, 32)) {
    CDC dc;
    dc.Attach(picture.GetDC());
    CHeaderCtrlSkin header;
    if (header.Load(skin, "DefaultHeaderCtrl"))
      draw_face(&dc, &header.m_imgItem, int(CHeaderCtrlSkin::kBandCount), 2, header.m_nItemBorder);
    CButtonSkin button;
    if (button.Load(skin, "DefaultButton"))
      draw_face(&dc, &button.m_image, button.m_nImageCount, 1, button.m_nBorder);
    CTabCtrlSkin tab;
    if (tab.Load(skin, "DefaultTabCtrl")) {
      draw_face(&dc, &tab.m_imgTop, int(CTabCtrlSkin::kBandCount), 2, tab.m_nTopBorder);
      draw_face(&dc, &tab.m_imgBody, 1, 0, tab.m_nBodyBorder);
    }
    dc.Detach();
    picture.ReleaseDC();
  }
  manager.RemoveSkin();
  return 0;
}

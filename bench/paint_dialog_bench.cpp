// Repainting a full 612x428 dialog headless: a dozen framed images drawn
// nine-grid (corners copied, edges and centre stretched), half of them
// colour-keyed, with a caption each, composed off-screen and copied to the
// window once, as the skinned controls paint.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/gui/headless.h"
#include "platform/gui/windows.h"

namespace {

// The dialog's client size. Every image rectangle laid out in paint lies inside it: the rightmost
// ends at x 600 and the lowest at y 410.
constexpr int kWidth = 612, kHeight = 428;
// Pixels of this colour are left out when TransparentBlt copies the odd-numbered images.
constexpr COLORREF kKey = RGB(255, 0, 255);

struct Skin {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  HFONT font = nullptr;
};

// Built once, on the first call, by the lambda and kept for the rest of the run. Every nine_grid
// draw reads from its DC and every caption uses its font.
Skin& skin() {
  static Skin s = [] {
    Skin k;
    // A 60x120 band image: four 60x30 looks with a keyed corner each.
    k.dc = CreateCompatibleDC(nullptr);
    k.bitmap = CreateBitmap(60, 120, 1, 32, nullptr);
    k.old = SelectObject(k.dc, k.bitmap);
    for (int band = 0; band < 4; ++band) {
      RECT r{0, band * 30, 60, band * 30 + 30};
      HBRUSH b = CreateSolidBrush(RGB(40 * band, 120, 200));
      FillRect(k.dc, &r, b);
      DeleteObject(b);
      // These pixels fall in the top-left 6x6 corner, so nine_grid copies them 1:1 and the keyed
      // hole keeps its size at any target size.
      for (int i = 0; i < 3; ++i) SetPixel(k.dc, i, band * 30, kKey);
    }
    LOGFONT lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "Tahoma");
    k.font = CreateFontIndirect(&lf);
    return k;
  }();
  return s;
}

// Copies the four m-sized corners of s unscaled, then stretches the edges along one axis and the
// centre along both. For example, with d of 190x90, s of 60x30 and margins of 6, the centre's
// 48x18 source becomes 178x78. The margins must fit inside both d and s.
void nine_grid(HDC dst, const RECT& d, const RECT& s, const RECT& m) {
  int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  HDC src = skin().dc;
  BitBlt(dst, d.left, d.top, m.left, m.top, src, s.left, s.top, SRCCOPY);
  BitBlt(dst, d.right - m.right, d.top, m.right, m.top, src, s.right - m.right, s.top, SRCCOPY);
  BitBlt(dst, d.left, d.bottom - m.bottom, m.left, m.bottom, src, s.left, s.bottom - m.bottom, SRCCOPY);
  BitBlt(dst, d.right - m.right, d.bottom - m.bottom, m.right, m.bottom, src, s.right - m.right,
         s.bottom - m.bottom, SRCCOPY);
  StretchBlt(dst, d.left, d.top + m.top, m.left, dh - m.top - m.bottom, src, s.left, s.top + m.top, m.left,
             sh - m.top - m.bottom, SRCCOPY);
  StretchBlt(dst, d.left + m.left, d.top, dw - m.left - m.right, m.top, src, s.left + m.left, s.top,
             sw - m.left - m.right, m.top, SRCCOPY);
  StretchBlt(dst, d.right - m.right, d.top + m.top, m.right, dh - m.top - m.bottom, src, s.right - m.right,
             s.top + m.top, m.right, sh - m.top - m.bottom, SRCCOPY);
  StretchBlt(dst, d.left + m.left, d.bottom - m.bottom, dw - m.left - m.right, m.bottom, src,
             s.left + m.left, s.bottom - m.bottom, sw - m.left - m.right, m.bottom, SRCCOPY);
  StretchBlt(dst, d.left + m.left, d.top + m.top, dw - m.left - m.right, dh - m.top - m.bottom, src,
             s.left + m.left, s.top + m.top, sw - m.left - m.right, sh - m.top - m.bottom, SRCCOPY);
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Composes off-screen, so the window receives one BitBlt per paint instead of many partial
  // draws.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, kWidth, kHeight);
  HGDIOBJ old = SelectObject(buffer, bm);
  RECT all{0, 0, kWidth, kHeight};
  // The fill replaces the erase that proc suppresses.
  FillRect(buffer, &all, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old_font = SelectObject(buffer, skin().font);
  // Captions are drawn without a background box, so the image shows around the letters.
  SetBkMode(buffer, TRANSPARENT);
  const char* captions[] = {"添加", "   系统设置", "配置", "导出录像", "删除", "Tarnwick"};
  // Lays out a 3-column, 4-row grid of 190x90 images at 198 and 100 pixel steps. For example, i =
  // 7 gives column 1 and row 2, so d is {212, 220, 402, 310}.
  for (int i = 0; i < 12; ++i) {
    int col = i % 3, row = i / 3;
    RECT d{14 + col * 198, 20 + row * 100, 14 + col * 198 + 190, 20 + row * 100 + 90};
    // i % 4 picks one of the skin's four bands as the source.
    RECT s{0, (i % 4) * 30, 60, (i % 4) * 30 + 30};
    RECT m{6, 6, 6, 6};
    if (i % 2 == 0) {
      nine_grid(buffer, d, s, m);
    } else {
      // Keyed: composed aside, then copied without the key colour.
      int w = d.right - d.left, h = d.bottom - d.top;
      HDC tmp = CreateCompatibleDC(buffer);
      HBITMAP tb = CreateCompatibleBitmap(buffer, w, h);
      HGDIOBJ to = SelectObject(tmp, tb);
      nine_grid(tmp, RECT{0, 0, w, h}, s, m);
      TransparentBlt(buffer, d.left, d.top, w, h, tmp, 0, 0, w, h, kKey);
      SelectObject(tmp, to);
      DeleteObject(tb);
      DeleteDC(tmp);
    }
    DrawText(buffer, captions[i % 6], -1, &d, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // The old objects are selected back in first, because GDI refuses to delete a bitmap that is
  // still selected into a DC.
  SelectObject(buffer, old_font);
  BitBlt(dc, 0, 0, kWidth, kHeight, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(bm);
  DeleteDC(buffer);
  EndPaint(hwnd, &ps);
}

LRESULT proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    paint(hwnd);
    return 0;
  }
  // Reporting the background as erased stops a separate erase, because paint covers the whole
  // window.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND make_dialog() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "PaintBenchDialog";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "PaintBenchDialog", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                         nullptr, nullptr, nullptr);
}

void BM_RepaintDialog(benchmark::State& state) {
  HWND dlg = make_dialog();
  platform::update_windows();
  for (auto _ : state) {
    // UpdateWindow sends WM_PAINT right away, so each timed iteration includes one complete paint.
    InvalidateRect(dlg, nullptr, TRUE);
    UpdateWindow(dlg);
  }
  platform::WindowImage img = platform::render_window(dlg);
  // Keeps the rendered pixels used, so the final image is not optimised away.
  benchmark::DoNotOptimize(img.pixels.data());
  DestroyWindow(dlg);
}
BENCHMARK(BM_RepaintDialog)->Unit(benchmark::kMillisecond);

}  // namespace

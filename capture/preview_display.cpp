#include "capture/preview_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"

namespace {

struct DisplayState {
  HWND window;
  int window_width;
  int window_height;
  int overlay_width;
  int overlay_height;
  SDL_Surface* surface;
  SDL_Overlay* overlay;
  // Without a native window SDL draws into memory (its dummy driver); each
  // shown picture is then copied into the window through these pixels.
  bool draws_into_memory;
  std::vector<uint32_t> window_pixels;
};

// SDL 1.2 has one video surface per process: one display at a time, and
// show, create and destroy never overlap.
std::mutex display_mutex;
DisplayState* live_display = nullptr;

// SDL_putenv keeps the text itself, so it must outlive the display.
char driver_entry[32];
char window_id_entry[48];

bool valid_sizes(int overlay_width, int overlay_height, int window_width, int window_height) {
  return overlay_width > 0 && overlay_height > 0 && overlay_width % 2 == 0 &&
         overlay_height % 2 == 0 && window_width > 0 && window_height > 0;
}

// SDL's video driver is chosen explicitly, never guessed from the
// environment: the X11 driver drawing into the window's native X child
// when there is one, else the in-memory driver.
void select_video_driver(unsigned long native_window) {
  if (native_window) {
    std::snprintf(window_id_entry, sizeof(window_id_entry), "SDL_WINDOWID=%lu", native_window);
    SDL_putenv(window_id_entry);
  }
  std::snprintf(driver_entry, sizeof(driver_entry), "SDL_VIDEODRIVER=%s",
                native_window ? "x11" : "dummy");
  SDL_putenv(driver_entry);
}

// The X11 driver takes the screen's depth (0); in memory the default
// depth would be 8 bits, for which no overlay can be made.
constexpr int kScreenDepth = 0;
constexpr int kMemoryDepth = 32;

// Brings SDL up on the window; false (with SDL shut down again) when any
// step fails.
bool open_video(DisplayState* d) {
  unsigned long native_window = platform::native_child_window(d->window);
  d->draws_into_memory = native_window == 0;
  select_video_driver(native_window);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
    SDL_Quit();
    return false;
  }
  int depth = native_window ? kScreenDepth : kMemoryDepth;
  d->surface = SDL_SetVideoMode(d->window_width, d->window_height, depth, SDL_HWSURFACE | SDL_RESIZABLE);
  if (d->surface)
    d->overlay = SDL_CreateYUVOverlay(d->overlay_width, d->overlay_height, SDL_YV12_OVERLAY, d->surface);
  if (!d->overlay) {
    SDL_Quit();  // frees the video surface too
    d->surface = nullptr;
    return false;
  }
  return true;
}

void copy_plane(uint8_t* to, int to_pitch, const uint8_t* from, int width, int height) {
  for (int row = 0; row < height; ++row)
    std::memcpy(to + size_t(row) * to_pitch, from + size_t(row) * width, size_t(width));
}

// The overlay's planes lie in the picture's order: Y, then V, then U.
void copy_picture(SDL_Overlay* overlay, const uint8_t* data) {
  int w = overlay->w, h = overlay->h;
  const uint8_t* y = data;
  const uint8_t* v = y + size_t(w) * h;
  const uint8_t* u = v + size_t(w / 2) * (h / 2);
  copy_plane(overlay->pixels[0], overlay->pitches[0], y, w, h);
  copy_plane(overlay->pixels[1], overlay->pitches[1], v, w / 2, h / 2);
  copy_plane(overlay->pixels[2], overlay->pitches[2], u, w / 2, h / 2);
}

// Hands what SDL drew in memory to the window, opaque.
void copy_surface_into_window(DisplayState* d) {
  SDL_Surface* s = d->surface;
  if (SDL_LockSurface(s) < 0) return;
  size_t i = 0;
  for (int y = 0; y < d->window_height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                        size_t(y) * s->pitch);
    for (int x = 0; x < d->window_width; ++x) {
      Uint8 r, g, b;
      SDL_GetRGB(row[x], s->format, &r, &g, &b);
      d->window_pixels[i++] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
  }
  SDL_UnlockSurface(s);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = d->window_width;
  info.bmiHeader.biHeight = -d->window_height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(d->window);
  if (!dc) return;
  SetDIBitsToDevice(dc, 0, 0, DWORD(d->window_width), DWORD(d->window_height), 0, 0, 0,
                    UINT(d->window_height), d->window_pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(d->window, dc);
}

}  // namespace

PreviewDisplay* preview_display_create(HWND window, int window_width, int window_height) {
  return preview_display_create_sized(window, kPreviewOverlayWidth, kPreviewOverlayHeight,
                                      window_width, window_height);
}

PreviewDisplay* preview_display_create_sized(HWND window, int overlay_width, int overlay_height,
                                             int window_width, int window_height) {
  if (!window || !valid_sizes(overlay_width, overlay_height, window_width, window_height))
    return nullptr;
  std::lock_guard<std::mutex> guard(display_mutex);
  if (live_display) return nullptr;
  auto* table = static_cast<PreviewDisplay*>(std::calloc(1, sizeof(PreviewDisplay)));
  auto* d = new (std::nothrow) DisplayState{window, window_width, window_height, overlay_width,
                                            overlay_height, nullptr, nullptr, false, {}};
  if (!table || !d || !open_video(d)) {
    std::free(table);
    delete d;
    return nullptr;
  }
  if (d->draws_into_memory) d->window_pixels.resize(size_t(window_width) * window_height);
  table->state = d;
  table->show = preview_display_show;
  table->destroy = preview_display_destroy;
  live_display = d;
  return table;
}

int preview_display_show(void* state, int, int, const uint8_t* data, int length) {
  if (!state || !data) return -1;
  std::lock_guard<std::mutex> guard(display_mutex);
  // A display destroyed while a capture still held its entry: not ours to touch.
  if (state != live_display) return 0;
  auto* d = static_cast<DisplayState*>(state);
  if (int64_t(length) != int64_t(d->overlay_width) * d->overlay_height * 3 / 2) return 0;
  if (SDL_LockSurface(d->surface) < 0) return 0;
  if (SDL_LockYUVOverlay(d->overlay) == 0) {
    copy_picture(d->overlay, data);
    SDL_UnlockYUVOverlay(d->overlay);
  }
  SDL_UnlockSurface(d->surface);
  SDL_Rect whole{0, 0, Uint16(d->window_width), Uint16(d->window_height)};
  SDL_DisplayYUVOverlay(d->overlay, &whole);
  if (d->draws_into_memory) copy_surface_into_window(d);
  return 0;
}

int preview_display_destroy(void* state) {
  if (!state) return -1;
  std::lock_guard<std::mutex> guard(display_mutex);
  // Only the live display is freed: a second destroy must not free twice.
  if (state != live_display) return -1;
  auto* d = static_cast<DisplayState*>(state);
  SDL_FreeYUVOverlay(d->overlay);
  SDL_Quit();
  live_display = nullptr;
  delete d;
  return 0;
}

#include "ui/back_dialog_base.h"

#include <cstring>
#include <vector>

#include "platform/gdi/global_memory.h"

BEGIN_MESSAGE_MAP(CBackDialogBase, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_MOVE()
  ON_WM_SIZE()
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

// The image blocks live as long as the process, as the images may read them.
std::vector<HGLOBAL>* const face_blocks = new std::vector<HGLOBAL>;

Gdiplus::Image* load_png_resource(UINT png_id) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC res = ::FindResourceA(module, MAKEINTRESOURCE(png_id), "PNG");
  if (!res) return nullptr;
  DWORD size = ::SizeofResource(module, res);
  HGLOBAL loaded = ::LoadResource(module, res);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return nullptr;
  // The block stays for the life of the process: the image may read it late.
  HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, size);
  if (!block) return nullptr;
  void* dst = ::GlobalLock(block);
  face_blocks->push_back(block);
  std::memcpy(dst, bytes, size);
  IStream* stream = nullptr;
  Gdiplus::Image* image = nullptr;
  if (::CreateStreamOnHGlobal(block, FALSE, &stream) == S_OK) {
    image = Gdiplus::Image::FromStream(stream);
    stream->Release();
  }
  ::GlobalUnlock(block);
  return image;
}

}  // namespace

CBackDialogBase::CBackDialogBase(UINT template_id, UINT png_id, CWnd* parent)
    : CDialog(template_id, parent), face_image(load_png_resource(png_id)) {}

CBackDialogBase::~CBackDialogBase() {
  delete foreground;
  delete face_image;
}

int CBackDialogBase::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  foreground = CreateForeground();
  if (foreground) foreground->CreateOverPartner();
  return 0;
}

BOOL CBackDialogBase::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CHILD | WS_VISIBLE | WS_CAPTION, WS_POPUP);
  ModifyStyleEx(0, WS_EX_LAYERED);
  if (foreground && foreground->GetSafeHwnd()) foreground->ShowWindow(SW_HIDE);
  if (face_image) {
    SetWindowPos(nullptr, 0, 0, int(face_image->GetWidth()), int(face_image->GetHeight()),
                 SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
  }
  // The back window has no place of its own; the middle of the screen is
  // where the user expects a program's window.
  CenterWindow();
  PaintLayeredImage();
  if (foreground) foreground->FollowPartner(1);
  return TRUE;
}

void CBackDialogBase::PaintLayeredImage() {
  if (!face_image) return;
  int w = int(face_image->GetWidth()), h = int(face_image->GetHeight());
  HDC screen = ::GetDC(m_hWnd);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP compatible = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ first = ::SelectObject(mem, compatible);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = DWORD(w) * 4 * DWORD(h);
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    ::SelectObject(mem, first);
    ::DeleteObject(compatible);
    ::DeleteDC(mem);
    ::ReleaseDC(m_hWnd, screen);
    return;
  }
  std::memset(bits, 0, size_t(w) * 4 * size_t(h));
  ::SelectObject(mem, dib);
  Gdiplus::Graphics graphics(mem);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  graphics.DrawImage(face_image, 0, 0, w, h);

  RECT rc;
  GetWindowRect(&rc);
  POINT dst{rc.left, rc.top}, src{0, 0};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  using UpdateLayered = BOOL (*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
  if (HMODULE user32 = ::LoadLibraryA("User32.dll")) {
    if (auto update = reinterpret_cast<UpdateLayered>(::GetProcAddress(user32, "UpdateLayeredWindow")))
      update(m_hWnd, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA);
    ::FreeLibrary(user32);
  }
  ::SelectObject(mem, first);
  ::DeleteObject(dib);
  ::DeleteObject(compatible);
  ::DeleteDC(mem);
  ::ReleaseDC(m_hWnd, screen);
}

void CBackDialogBase::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  if (foreground) foreground->FollowPartner(0);
}

void CBackDialogBase::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (foreground) foreground->FollowPartner(0);
}

BOOL CBackDialogBase::OnEraseBkgnd(CDC*) { return TRUE; }

void CBackDialogBase::OnLButtonDown(UINT flags, CPoint point) {
  SendMessage(WM_SYSCOMMAND, 0xF012, 0);
  CDialog::OnLButtonDown(flags, point);
}

// The back window has no controls; it holds the focus after a press on the
// free part of the picture. Esc, Enter and Alt+F4 there would end the frame
// as in any dialog, so the front dialog may take them first: the keys do
// there what they do on the front.
BOOL CBackDialogBase::PreTranslateMessage(MSG* msg) {
  bool exit_key = (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) ||
                  (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4);
  if (exit_key && msg->hwnd == m_hWnd && foreground && foreground->OnPartnerExitKey()) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Every way of closing the frame passes here or through OnCancel, so the
// front dialog can stop its work before either window goes.
void CBackDialogBase::TellForegroundClosing() {
  EndOpenDialogs();
  if (foreground) foreground->OnPartnerClosing();
}

// The frame's dialogs and questions still open end as if cancelled: nothing
// stays on the screen looking alive, and no answer given later acts on a
// program that is ending. Each loop ends once the one inside it has.
void CBackDialogBase::EndOpenDialogs() {
  struct Search {
    HWND frame, front;
    std::vector<HWND> open;
  } search{m_hWnd, foreground ? foreground->GetSafeHwnd() : nullptr, {}};
  ::EnumWindows(
      [](HWND h, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (h == s->front || ::GetWindowThreadProcessId(h, nullptr) != ::GetCurrentThreadId()) return TRUE;
        for (HWND owner = ::GetWindow(h, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
          if (owner == s->frame) {
            s->open.push_back(h);
            break;
          }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND h : search.open) {
    if (CWnd* dialog = CWnd::FromHandlePermanent(h)) dialog->EndModalLoop(IDCANCEL);
    ::EndDialog(h, IDCANCEL);
  }
}

void CBackDialogBase::OnClose() {
  TellForegroundClosing();
  CDialog::OnClose();
}

void CBackDialogBase::OnCancel() {
  TellForegroundClosing();
  CDialog::OnCancel();
}

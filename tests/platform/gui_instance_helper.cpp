// A second start of a program, for the single-instance test: takes the named
// lock given as argv[1]; when another process holds it, broadcasts the
// registered message named argv[2] (500 ms at most) and exits with 3.
#include "platform/gui/windows.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  UINT msg = RegisterWindowMessageA(argv[2]);
  void* lock = CreateMutexA(nullptr, TRUE, argv[1]);
  if (lock && GetLastError() == ERROR_ALREADY_EXISTS) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, msg, 0, 0, SMTO_NORMAL, 500, &result);
    return 3;
  }
  return lock ? 0 : 1;
}

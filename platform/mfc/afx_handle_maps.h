// Which framework object stands for a handle: permanent objects (attached
// windows, DCs and GDI objects) and temporary wrappers made by FromHandle,
// which are deleted when the thread's message loop goes idle.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <typeinfo>

#include "platform/gui/windows.h"

class CWnd;
class CDC;
class CGdiObject;

namespace afx_internal {

CWnd* find_window(HWND hwnd);
void attach_window(HWND hwnd, CWnd* wnd);
void detach_window(HWND hwnd);
CWnd* temporary_window(HWND hwnd);

CDC* find_dc(HDC hdc);
void attach_dc(HDC hdc, CDC* dc);
void detach_dc(HDC hdc);
CDC* temporary_dc(HDC hdc);

CGdiObject* find_gdi(HGDIOBJ obj);
void attach_gdi(HGDIOBJ obj, CGdiObject* wrapper);
void detach_gdi(HGDIOBJ obj);
// A temporary of the class `make` creates, for a handle nobody attached.
CGdiObject* temporary_gdi(HGDIOBJ obj, const std::type_info& type,
                          const std::function<CGdiObject*()>& make);

// Deletes this thread's temporaries (their handles stay).
void delete_temporaries();
// Other kinds of temporaries (image lists, menus) are cleared with them.
void add_temporary_cleanup(void (*cleanup)());

// The object of control class T for a window: the permanent one when it is
// of that class, else a temporary T that never destroys its window and goes
// with the thread's other temporaries. (Instantiated where T is complete.)
template <class T>
T* temporary_control(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (T* permanent = dynamic_cast<T*>(find_window(hwnd))) return permanent;
  static thread_local std::map<HWND, std::unique_ptr<T>> temporaries;
  static const bool registered = (add_temporary_cleanup(+[] {
                                    for (auto& entry : temporaries) entry.second->m_hWnd = nullptr;
                                    temporaries.clear();
                                  }),
                                  true);
  (void)registered;
  auto& slot = temporaries[hwnd];
  if (!slot) {
    slot = std::make_unique<T>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Reads a pointer so that a null `this` can be told apart.
bool not_null(const void* p);

}  // namespace afx_internal

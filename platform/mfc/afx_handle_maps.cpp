/*
 * Maps handles to framework objects in two ways. Permanent entries are plain pointers kept in
 * process-wide maps, one map per handle and class pair, all behind one mutex. Temporaries are
 * thread-local objects owned by unique_ptr, made on demand and reused for the same handle. They
 * last until delete_temporaries runs the registered cleanups and then drops them, nulling each
 * handle first so that no destructor releases it.
 */
#include "platform/mfc/afx_handle_maps.h"

#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/mfc/afx_gdi.h"
#include "platform/mfc/afx_wnd.h"

namespace afx_internal {

namespace {

// Allocated and never freed, so it stays usable from destructors that run while the program exits;
// cleanups() below keeps its list the same way.
std::mutex& lock() {
  static auto* m = new std::mutex();
  return *m;
}

template <class H, class T>
std::map<H, T*>& permanent() {
  static auto* m = new std::map<H, T*>();
  return *m;
}

struct Temporaries {
  std::map<HWND, std::unique_ptr<CWnd>> windows;
  std::map<HDC, std::unique_ptr<CDC>> dcs;
  std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> gdi;
};

Temporaries& temporaries() {
  thread_local Temporaries t;
  return t;
}

template <class H, class T>
T* find(H h) {
  std::lock_guard<std::mutex> guard(lock());
  auto& m = permanent<H, T>();
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second;
}

// Overwrites any earlier entry for h without checking which object it named; detach likewise
// erases whatever entry is there.
template <class H, class T>
void attach(H h, T* t) {
  std::lock_guard<std::mutex> guard(lock());
  permanent<H, T>()[h] = t;
}

template <class H, class T>
void detach(H h) {
  std::lock_guard<std::mutex> guard(lock());
  permanent<H, T>().erase(h);
}

}  // namespace

bool not_null(const void* p) {
  // The volatile copy stops the compiler from assuming that a this pointer is non-null and folding
  // the test away.
  const void* volatile v = p;
  return v != nullptr;
}

CWnd* find_window(HWND hwnd) { return find<HWND, CWnd>(hwnd); }
void attach_window(HWND hwnd, CWnd* wnd) { attach<HWND, CWnd>(hwnd, wnd); }
void detach_window(HWND hwnd) { detach<HWND, CWnd>(hwnd); }

// Looks only at this thread's temporaries, never the permanent map; operator[] inserts the empty
// slot that is then filled.
CWnd* temporary_window(HWND hwnd) {
  auto& slot = temporaries().windows[hwnd];
  if (!slot) {
    slot.reset(new CWnd());
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

CDC* find_dc(HDC hdc) { return find<HDC, CDC>(hdc); }
void attach_dc(HDC hdc, CDC* dc) { attach<HDC, CDC>(hdc, dc); }
void detach_dc(HDC hdc) { detach<HDC, CDC>(hdc); }

CDC* temporary_dc(HDC hdc) {
  auto& slot = temporaries().dcs[hdc];
  if (!slot) {
    slot.reset(new CDC());
    slot->m_hDC = slot->m_hAttribDC = hdc;
  }
  return slot.get();
}

CGdiObject* find_gdi(HGDIOBJ obj) { return find<HGDIOBJ, CGdiObject>(obj); }
void attach_gdi(HGDIOBJ obj, CGdiObject* wrapper) { attach<HGDIOBJ, CGdiObject>(obj, wrapper); }
void detach_gdi(HGDIOBJ obj) { detach<HGDIOBJ, CGdiObject>(obj); }

CGdiObject* temporary_gdi(HGDIOBJ obj, const std::type_info& type,
                          const std::function<CGdiObject*()>& make) {
  auto& slot = temporaries().gdi[obj];
  // typeid on *slot gives its dynamic class. If a plain CGdiObject was made for a handle and a
  // CPen is now asked for, the old wrapper's handle is nulled, so destroying it leaves the handle
  // alone, and make builds the CPen.
  if (!slot || typeid(*slot) != type) {
    if (slot) slot->m_hObject = nullptr;
    slot.reset(make());
    slot->m_hObject = obj;
  }
  return slot.get();
}

namespace {

std::vector<void (*)()>& cleanups() {
  static auto* c = new std::vector<void (*)()>();
  return *c;
}

}  // namespace

void add_temporary_cleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> guard(lock());
  cleanups().push_back(cleanup);
}

void delete_temporaries() {
  std::vector<void (*)()> more;
  {
    // The list is copied under the lock and run without it, since a cleanup may itself take this
    // non-recursive mutex.
    std::lock_guard<std::mutex> guard(lock());
    more = cleanups();
  }
  for (auto f : more) f();
  Temporaries& t = temporaries();
  // Temporaries never own their handles.
  for (auto& [h, w] : t.windows) w->m_hWnd = nullptr;
  for (auto& [h, d] : t.dcs) d->m_hDC = d->m_hAttribDC = nullptr;
  for (auto& [h, g] : t.gdi) g->m_hObject = nullptr;
  t.windows.clear();
  t.dcs.clear();
  t.gdi.clear();
}

}  // namespace afx_internal

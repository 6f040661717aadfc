/*
 * Tracks image list handles the way the handle maps track windows and GDI objects. A process-wide
 * permanent map sits under its own mutex. Thread-local temporaries are created by FromHandle and
 * dropped by clear_temporaries when the thread's other temporaries go. Attach moves a handle from
 * temporary to permanent, and only its permanent owner destroys the list.
 */
#include "platform/mfc/afx_imagelist.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/mfc/afx_handle_maps.h"

IMPLEMENT_DYNAMIC(CImageList, CObject)

namespace {

std::mutex& lock() {
  static auto* m = new std::mutex();
  return *m;
}

std::map<HIMAGELIST, CImageList*>& permanent() {
  static auto* m = new std::map<HIMAGELIST, CImageList*>();
  return *m;
}

// Temporaries live as long as the list they wrap is not attached; they
// never destroy it.
std::map<HIMAGELIST, std::unique_ptr<CImageList>>& temporaries() {
  thread_local std::map<HIMAGELIST, std::unique_ptr<CImageList>> t;
  return t;
}

void clear_temporaries() {
  for (auto& [h, t] : temporaries()) t->m_hImageList = nullptr;
  temporaries().clear();
}

const bool g_cleanup_registered = [] {
  afx_internal::add_temporary_cleanup(&clear_temporaries);
  return true;
}();

}  // namespace

// Only a list this object owns (attached, not a temporary) is destroyed.
CImageList::~CImageList() {
  (void)g_cleanup_registered;
  // Comparing with the permanent entry keeps a temporary, or an object whose handle has since been
  // attached to another object, from destroying the list.
  if (m_hImageList && FromHandlePermanent(m_hImageList) == this) DeleteImageList();
}

HIMAGELIST CImageList::GetSafeHandle() const { return afx_internal::not_null(this) ? m_hImageList : nullptr; }

CImageList* CImageList::FromHandlePermanent(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(lock());
  auto it = permanent().find(list);
  return it == permanent().end() ? nullptr : it->second;
}

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  if (!list) return nullptr;
  if (CImageList* p = FromHandlePermanent(list)) return p;
  auto& slot = temporaries()[list];
  if (!slot) {
    slot = std::make_unique<CImageList>();
    slot->m_hImageList = list;
  }
  return slot.get();
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list) return FALSE;
  m_hImageList = list;
  std::lock_guard<std::mutex> guard(lock());
  permanent()[list] = this;
  // Only this thread's temporary is removed. Its handle is nulled before the erase, so its
  // destructor skips FromHandlePermanent and never tries to take the lock already held here.
  auto t = temporaries().find(list);
  if (t != temporaries().end()) {
    t->second->m_hImageList = nullptr;
    temporaries().erase(t);
  }
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  {
    std::lock_guard<std::mutex> guard(lock());
    auto it = permanent().find(h);
    // Erases the entry only when it names this object, so detaching a stale object leaves the
    // list's current owner registered.
    if (it != permanent().end() && it->second == this) permanent().erase(it);
  }
  m_hImageList = nullptr;
  return h;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmap_id, int cx, int grow, COLORREF mask) {
  CBitmap strip;
  if (!strip.LoadBitmap(bitmap_id)) return FALSE;
  BITMAP bm{};
  strip.GetBitmap(&bm);
  // A cx of zero or less is refused before the division. A 160 by 16 strip with cx 16 makes 16 by
  // 16 images, with room for 10 at first.
  if (cx <= 0 || !Create(cx, bm.bmHeight, ILC_COLOR24 | ILC_MASK, bm.bmWidth / cx, grow)) return FALSE;
  return Add(&strip, mask) >= 0;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? HBITMAP(*image) : nullptr, mask ? HBITMAP(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, image ? HBITMAP(*image) : nullptr, mask);
}

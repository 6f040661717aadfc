// Handles as our code sees them (HWND, HDC, HBRUSH...): small numbers that
// name an object in a table. A handle whose object is gone stays invalid for
// good (a generation count is part of the number), so a stale handle is
// refused instead of reaching a newer object in the same slot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/layer_lock.h"

namespace platform::gdi {

template <class T>
class HandleTable {
 public:
  uintptr_t add(std::shared_ptr<T> object) {
    LayerLock lock;
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = uint32_t(slots_.size());
      slots_.push_back({});
    }
    Slot& slot = slots_[index];
    slot.generation = (slot.generation + 1) & 0xFFFFFF;
    if (slot.generation == 0) slot.generation = 1;
    slot.object = std::move(object);
    return encode(index, slot.generation);
  }

  std::shared_ptr<T> get(const void* handle) const {
    LayerLock lock;
    const Slot* slot = find(handle);
    return slot ? slot->object : nullptr;
  }

  // Raw pointer for callers that hold the layer lock for the whole use.
  T* peek(const void* handle) const {
    const Slot* slot = find(handle);
    return slot ? slot->object.get() : nullptr;
  }

  std::shared_ptr<T> remove(const void* handle) {
    LayerLock lock;
    Slot* slot = const_cast<Slot*>(find(handle));
    if (!slot) return nullptr;
    std::shared_ptr<T> object = std::move(slot->object);
    slot->object.reset();
    free_.push_back(uint32_t(slot - slots_.data()));
    return object;
  }

  template <class F>
  void for_each(F&& f) const {
    LayerLock lock;
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].object) f(encode(uint32_t(i), slots_[i].generation), slots_[i].object);
  }

  size_t live_count() const {
    LayerLock lock;
    return slots_.size() - free_.size();
  }

 private:
  struct Slot {
    std::shared_ptr<T> object;
    uint32_t generation = 0;
  };

  // Handles stay far above 0x10000, so that small integers (system colour
  // brushes "COLOR_x + 1", resource ids) are never mistaken for handles.
  static uintptr_t encode(uint32_t index, uint32_t generation) {
    return (uintptr_t(generation) << 24 | (index + 1)) << 4;
  }

  const Slot* find(const void* handle) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v & 0xF) return nullptr;
    v >>= 4;
    uint32_t index = uint32_t(v & 0xFFFFFF);
    uint32_t generation = uint32_t(v >> 24);
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    if (!slot.object || slot.generation != generation) return nullptr;
    return &slot;
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace platform::gdi

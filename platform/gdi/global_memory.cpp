/*
 * Hands out memory blocks whose handle is the block pointer itself: a size header followed by
 * 16-byte-aligned data, so locking just returns the data and nothing ever moves. BlockStream reads
 * such a block from a position that only moves forward. It counts references starting from one,
 * and on its last Release it frees the block when it owns it.
 */
#include "platform/gdi/global_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct Block {
  size_t size;
  alignas(16) unsigned char data[1];
};

Block* block_of(HGLOBAL mem) { return static_cast<Block*>(mem); }

class BlockStream final : public IStream {
 public:
  BlockStream(HGLOBAL mem, bool owns) : mem_(mem), owns_(owns) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Read(void* out, ULONG size, ULONG* read) override {
    size_t n = std::min<size_t>(size, Remaining());
    std::memcpy(out, block_of(mem_)->data + pos_, n);
    pos_ += n;
    if (read) *read = ULONG(n);
    // A short read still copies whatever is left and returns S_FALSE, with read holding the
    // smaller count.
    return n == size ? S_OK : S_FALSE;
  }
  size_t Remaining() const override { return GlobalSize(mem_) - pos_; }

 private:
  ~BlockStream() override {
    if (owns_) GlobalFree(mem_);
  }
  HGLOBAL mem_;
  bool owns_;
  size_t pos_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  // At least one byte is allocated, so a zero-size block is still a distinct pointer that can be
  // freed.
  void* p = std::malloc(offsetof(Block, data) + std::max<size_t>(bytes, 1));
  if (!p) return nullptr;
  auto* b = static_cast<Block*>(p);
  b->size = bytes;
  if (flags & GMEM_ZEROINIT) std::memset(b->data, 0, bytes);
  return b;
}

LPVOID GlobalLock(HGLOBAL mem) { return mem ? block_of(mem)->data : nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
size_t GlobalSize(HGLOBAL mem) { return mem ? block_of(mem)->size : 0; }

HGLOBAL GlobalFree(HGLOBAL mem) {
  std::free(mem);
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL delete_on_release, IStream** out) {
  if (!out) return E_INVALIDARG;
  // Without a block, an empty one is made, and the stream always owns it.
  if (!mem) mem = GlobalAlloc(GMEM_FIXED, 0), delete_on_release = TRUE;
  *out = new BlockStream(mem, delete_on_release);
  return S_OK;
}

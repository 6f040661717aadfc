// Memory blocks and streams over them, as resource and image code hands
// them around (GlobalAlloc, CreateStreamOnHGlobal, IStream).
#pragma once
#include <cstddef>

#include "platform/gdi/win_defs.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);

#define S_OK HRESULT(0)
#define S_FALSE HRESULT(1)
#define E_FAIL HRESULT(0x80004005u)
#define E_INVALIDARG HRESULT(0x80070057u)
#define E_OUTOFMEMORY HRESULT(0x8007000Eu)
#define SUCCEEDED(hr) (HRESULT(hr) >= 0)
#define FAILED(hr) (HRESULT(hr) < 0)

// The part of the COM stream interface our code uses: a byte source that
// counts references.
class IStream {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Read(void* out, ULONG size, ULONG* read) = 0;
  // Bytes from the current position to the end.
  virtual size_t Remaining() const = 0;

 protected:
  virtual ~IStream() = default;
};
using LPSTREAM = IStream*;

// A stream reading the block's bytes; with `delete_on_release` the block is
// freed with the stream.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL delete_on_release, IStream** out);

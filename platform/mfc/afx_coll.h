// The framework's collections our code uses: the pointer list and map
// (iterated with POSITION), and the arrays.
#pragma once
#include <algorithm>
#include <map>
#include <vector>

#include "platform/mfc/afx_object.h"

// Declares the list, map and array types over the standard library: CPtrList is a hand-linked
// list, CMapPtrToPtr wraps a std::map ordered by key address, and CArray wraps a std::vector.
// POSITION is an opaque pointer: for the list it holds a node address, and for the map an entry
// address. A null POSITION ends iteration. The typed templates only cast to and from the base
// types around the base calls, and none of these containers deletes the pointers it stores.
struct __POSITION {};
using POSITION = __POSITION*;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(intptr_t(-1)))

class CPtrList : public CObject {
 public:
  // The block size is ignored.
  explicit CPtrList(int block_size = 10);
  ~CPtrList() override;
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }
  // The non-const overloads return a reference into the node, so assigning through it replaces the
  // stored pointer.
  void*& GetHead();
  void* GetHead() const;
  void*& GetTail();
  void* GetTail() const;
  POSITION AddHead(void* p);
  POSITION AddTail(void* p);
  void AddTail(CPtrList* other);
  void* RemoveHead();
  void* RemoveTail();
  void RemoveAll();
  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(head_); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(tail_); }
  void*& GetNext(POSITION& pos);
  void* GetNext(POSITION& pos) const;
  void*& GetPrev(POSITION& pos);
  void* GetPrev(POSITION& pos) const;
  void*& GetAt(POSITION pos);
  void* GetAt(POSITION pos) const;
  void SetAt(POSITION pos, void* p);
  void RemoveAt(POSITION pos);
  POSITION InsertBefore(POSITION pos, void* p);
  POSITION InsertAfter(POSITION pos, void* p);
  POSITION Find(void* p, POSITION start = nullptr) const;
  POSITION FindIndex(INT_PTR index) const;

 private:
  // The field order next, prev, data must match the brace initializers in AddHead, AddTail,
  // InsertBefore and InsertAfter.
  struct Node {
    Node* next;
    Node* prev;
    void* data;
  };
  // No check is made: a POSITION from another list, or from a removed node, is used as it is.
  static Node* node(POSITION pos) { return reinterpret_cast<Node*>(pos); }
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(int block_size = 10) : BASE_CLASS(block_size) {}
  // The reference is reinterpreted so that assignment through it reaches the stored void*, which
  // only works when TYPE is a pointer type.
  TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
  TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
  TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
  TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  TYPE& GetNext(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(pos)); }
  TYPE GetNext(POSITION& pos) const { return static_cast<TYPE>(BASE_CLASS::GetNext(pos)); }
  TYPE& GetPrev(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(pos)); }
  TYPE GetPrev(POSITION& pos) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(pos)); }
  TYPE& GetAt(POSITION pos) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(pos)); }
  TYPE GetAt(POSITION pos) const { return static_cast<TYPE>(BASE_CLASS::GetAt(pos)); }
};

class CMapPtrToPtr : public CObject {
 public:
  explicit CMapPtrToPtr(int = 10) {}
  INT_PTR GetCount() const { return INT_PTR(map_.size()); }
  INT_PTR GetSize() const { return INT_PTR(map_.size()); }
  BOOL IsEmpty() const { return map_.empty(); }
  BOOL Lookup(void* key, void*& value) const;
  // A missing key is inserted with a null value.
  void*& operator[](void* key) { return map_[key]; }
  void SetAt(void* key, void* value) { map_[key] = value; }
  // Returns TRUE only if the key was present.
  BOOL RemoveKey(void* key) { return map_.erase(key) > 0; }
  void RemoveAll() { map_.clear(); }
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& pos, void*& key, void*& value) const;

 private:
  // Ordered by pointer value, so iteration visits keys in address order.
  std::map<void*, void*> map_;
};

// An array of values (TYPE), passed as ARG_TYPE.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return INT_PTR(v_.size()); }
  INT_PTR GetCount() const { return INT_PTR(v_.size()); }
  BOOL IsEmpty() const { return v_.empty(); }
  // An empty array gives -1.
  INT_PTR GetUpperBound() const { return INT_PTR(v_.size()) - 1; }
  // A negative size is treated as 0, and the growth argument is ignored.
  void SetSize(INT_PTR n, INT_PTR = -1) { v_.resize(size_t(std::max<INT_PTR>(n, 0))); }
  void FreeExtra() { v_.shrink_to_fit(); }
  void RemoveAll() { v_.clear(); }
  const TYPE& GetAt(INT_PTR i) const { return v_[size_t(i)]; }
  TYPE& GetAt(INT_PTR i) { return v_[size_t(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { v_[size_t(i)] = e; }
  TYPE& ElementAt(INT_PTR i) { return v_[size_t(i)]; }
  const TYPE* GetData() const { return v_.data(); }
  TYPE* GetData() { return v_.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    // Grows to index + 1 with default values in between. For example, at size 2, SetAtGrow(5, e)
    // gives size 6, with indices 2 to 4 default-valued.
    if (size_t(i) >= v_.size()) v_.resize(size_t(i) + 1);
    v_[size_t(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return INT_PTR(v_.size()) - 1;
  }
  // Returns the index of the first appended element, which is the old size.
  INT_PTR Append(const CArray& o) {
    INT_PTR at = GetSize();
    v_.insert(v_.end(), o.v_.begin(), o.v_.end());
    return at;
  }
  void Copy(const CArray& o) { v_ = o.v_; }
  // Indexing is unchecked, as with std::vector's operator[].
  const TYPE& operator[](INT_PTR i) const { return v_[size_t(i)]; }
  TYPE& operator[](INT_PTR i) { return v_[size_t(i)]; }
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    // An index past the end first pads with default values. At size 2, InsertAt(4, e, 2) pads to 4
    // and then inserts two copies, giving size 6.
    if (size_t(i) > v_.size()) v_.resize(size_t(i));
    v_.insert(v_.begin() + i, size_t(count), e);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || size_t(i) >= v_.size()) return;
    // The count is clipped to the end, and an index out of range does nothing. At size 5,
    // RemoveAt(3, 10) removes indices 3 and 4.
    v_.erase(v_.begin() + i, v_.begin() + std::min<INT_PTR>(i + count, GetSize()));
  }

 private:
  std::vector<TYPE> v_;
};

// ARG_TYPE is void*, so elements are passed by value.
class CPtrArray : public CArray<void*, void*> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};

template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
 public:
  TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
  TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
  // The TYPE pointer converts to the base element type implicitly.
  void SetAt(INT_PTR i, TYPE p) { BASE_CLASS::SetAt(i, p); }
  INT_PTR Add(TYPE p) { return BASE_CLASS::Add(p); }
  TYPE operator[](INT_PTR i) const { return static_cast<TYPE>(BASE_CLASS::GetAt(i)); }
  TYPE& operator[](INT_PTR i) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(i)); }
};

/*
 * Implements the doubly linked pointer list, in which a POSITION is the address of a node, and the
 * iteration over the pointer map. Every insertion allocates a node and keeps head_, tail_ and
 * count_ in step, and every removal unlinks a node and deletes it. The stored pointers are never
 * deleted. GetHead, GetTail, RemoveHead and RemoveTail dereference the end node directly, so the
 * list must not be empty when they are called.
 */
#include "platform/mfc/afx_coll.h"

// The block size is ignored; nodes are allocated one at a time.
CPtrList::CPtrList(int) {}
CPtrList::~CPtrList() { RemoveAll(); }

void*& CPtrList::GetHead() { return head_->data; }
void* CPtrList::GetHead() const { return head_->data; }
void*& CPtrList::GetTail() { return tail_->data; }
void* CPtrList::GetTail() const { return tail_->data; }

POSITION CPtrList::AddHead(void* p) {
  Node* n = new Node{head_, nullptr, p};
  if (head_) head_->prev = n;
  else tail_ = n;
  head_ = n;
  ++count_;
  return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::AddTail(void* p) {
  Node* n = new Node{nullptr, tail_, p};
  if (tail_) tail_->next = n;
  else head_ = n;
  tail_ = n;
  ++count_;
  return reinterpret_cast<POSITION>(n);
}

void CPtrList::AddTail(CPtrList* other) {
  // The values are copied in order to this list's tail, and other is left as it was; a null other
  // adds nothing.
  for (Node* n = other ? other->head_ : nullptr; n; n = n->next) AddTail(n->data);
}

void* CPtrList::RemoveHead() {
  void* p = head_->data;
  RemoveAt(reinterpret_cast<POSITION>(head_));
  return p;
}

void* CPtrList::RemoveTail() {
  void* p = tail_->data;
  RemoveAt(reinterpret_cast<POSITION>(tail_));
  return p;
}

void CPtrList::RemoveAll() {
  for (Node* n = head_; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

void*& CPtrList::GetNext(POSITION& pos) {
  Node* n = node(pos);
  // After the tail, pos becomes null, which ends a forward loop.
  pos = reinterpret_cast<POSITION>(n->next);
  return n->data;
}

void* CPtrList::GetNext(POSITION& pos) const {
  Node* n = node(pos);
  pos = reinterpret_cast<POSITION>(n->next);
  return n->data;
}

void*& CPtrList::GetPrev(POSITION& pos) {
  Node* n = node(pos);
  pos = reinterpret_cast<POSITION>(n->prev);
  return n->data;
}

void* CPtrList::GetPrev(POSITION& pos) const {
  Node* n = node(pos);
  pos = reinterpret_cast<POSITION>(n->prev);
  return n->data;
}

void*& CPtrList::GetAt(POSITION pos) { return node(pos)->data; }
void* CPtrList::GetAt(POSITION pos) const { return node(pos)->data; }
void CPtrList::SetAt(POSITION pos, void* p) { node(pos)->data = p; }

void CPtrList::RemoveAt(POSITION pos) {
  Node* n = node(pos);
  // A null position is ignored.
  if (!n) return;
  if (n->prev) n->prev->next = n->next;
  else head_ = n->next;
  if (n->next) n->next->prev = n->prev;
  else tail_ = n->prev;
  delete n;
  --count_;
}

POSITION CPtrList::InsertBefore(POSITION pos, void* p) {
  Node* at = node(pos);
  // A null position inserts at the head, and InsertAfter with a null position inserts at the tail.
  if (!at) return AddHead(p);
  Node* n = new Node{at, at->prev, p};
  if (at->prev) at->prev->next = n;
  else head_ = n;
  at->prev = n;
  ++count_;
  return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::InsertAfter(POSITION pos, void* p) {
  Node* at = node(pos);
  if (!at) return AddTail(p);
  Node* n = new Node{at->next, at, p};
  if (at->next) at->next->prev = n;
  else tail_ = n;
  at->next = n;
  ++count_;
  return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::Find(void* p, POSITION start) const {
  // The search starts after start, not at it. In the list A, B, A, Find(A) gives the first node
  // and Find(A, first) gives the third.
  Node* n = start ? node(start)->next : head_;
  for (; n; n = n->next)
    if (n->data == p) return reinterpret_cast<POSITION>(n);
  return nullptr;
}

POSITION CPtrList::FindIndex(INT_PTR index) const {
  // An index outside 0..count_-1 gives null; otherwise the list is walked from the head, taking
  // index steps.
  if (index < 0 || index >= count_) return nullptr;
  Node* n = head_;
  while (index-- > 0) n = n->next;
  return reinterpret_cast<POSITION>(n);
}

BOOL CMapPtrToPtr::Lookup(void* key, void*& value) const {
  auto it = map_.find(key);
  if (it == map_.end()) return FALSE;
  value = it->second;
  return TRUE;
}

// A position is the address of an entry; the next one is found by its key.
POSITION CMapPtrToPtr::GetStartPosition() const {
  if (map_.empty()) return nullptr;
  // std::map entries do not move, so this address stays valid until that entry is removed.
  return reinterpret_cast<POSITION>(const_cast<std::pair<void* const, void*>*>(&*map_.begin()));
}

void CMapPtrToPtr::GetNextAssoc(POSITION& pos, void*& key, void*& value) const {
  auto* entry = reinterpret_cast<std::pair<void* const, void*>*>(pos);
  key = entry->first;
  value = entry->second;
  // The next entry is found by looking up the current key again and stepping one entry on; null
  // marks the end.
  auto it = map_.find(key);
  ++it;
  pos = it == map_.end() ? nullptr
                         : reinterpret_cast<POSITION>(const_cast<std::pair<void* const, void*>*>(&*it));
}

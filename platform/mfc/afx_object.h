// CObject and run-time class information (IsKindOf, DYNAMIC_DOWNCAST), and
// the small framework macros our classes are written with.
#pragma once
#include <cassert>
#include <cstddef>

#include "platform/gui/windows.h"

#define afx_msg
#define AFXAPI
#define AFX_EXT_CLASS
#define AFX_CDECL
#define AFX_MANAGE_STATE(p)
#define ASSERT(f) assert(f)
// VERIFY always evaluates its expression and drops the result, so side effects stay; ASSERT goes
// through assert and vanishes when NDEBUG is defined.
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
#define TRACE(...) ((void)0)
#define TRACE0(s) ((void)0)
#define UNUSED_ALWAYS(x) ((void)(x))
// Both pass the literal unchanged, so text is narrow char strings throughout.
#define _T(x) x
#define TEXT(x) x

class CObject;

// Diagnostic dumps are never written; the class exists for the overrides.
class CDumpContext {};
class CArchive {};

// Filled only by IMPLEMENT_RUNTIMECLASS_: m_pfnGetBaseClass is the base class's GetThisClass, and
// m_pfnCreateObject is set only by IMPLEMENT_DYNCREATE.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();

  // Classes given IMPLEMENT_DYNAMIC have no creator, so this returns null for them.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  virtual void AssertValid() const {}
  virtual void Dump(CDumpContext&) const {}
  virtual void Serialize(CArchive&) {}
  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  // Protected, so a CObject exists only as the base of another class.
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// The static GetThisClass hides the base's, so RUNTIME_CLASS(X) names X's own record; a source
// file must pair this with IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE to define class##class_name
// and GetRuntimeClass.
#define DECLARE_DYNAMIC(class_name)                                 \
 public:                                                            \
  static CRuntimeClass class##class_name;                           \
  static CRuntimeClass* GetThisClass() { return &class##class_name; } \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, create)                        \
  CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)),       \
                                                 0xFFFF, create,                             \
                                                 &base_class_name::GetThisClass};            \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)

// CreateObject needs a default constructor and returns a new heap object that the caller owns.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                    \
  CObject* class_name::CreateObject() { return new class_name; }            \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, &class_name::CreateObject)

// The object as `class_name` when it is one, else null.
#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), object)))
// No run-time check is made; the object must already be a class_name.
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object);

// Out of memory, as the framework reports it.
class CException : public CObject {
 public:
  virtual ~CException() = default;
  // delete this: call it only on an exception made with new, and do not touch the object
  // afterwards.
  void Delete() { delete this; }
};
class CMemoryException : public CException {};
class CUserException : public CException {};
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowUserException();

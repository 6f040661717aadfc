// The mix-in every skinned control class carries beside its framework
// control class, and the pattern the control classes repeat: a class-default
// description shared by every instance, an optional own description bound by
// name through the manager, and the list of live instances that a new class
// default repaints.
//
// A control class CSkinXxx is written as
//
//   class CSkinXxx : public CXxx, public CSkinClass<CSkinXxx, CXxxSkin, SKIN_XXX> {
//     friend class CSkinClass<CSkinXxx, CXxxSkin, SKIN_XXX>;
//     void OnChangeSkin();  // reset the transient look and redraw
//     ...
//   };
//
// and its source registers it with PANELINE_REGISTER_SKIN_CLASS(CSkinXxx).
#pragma once
#include <list>

#include "Paneline/base_skin.h"
#include "Paneline/skin_manager.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CSkinObject {
 public:
  CSkinObject() = default;
  // Detaches from the manager when attached, and releases the background copy.
  virtual ~CSkinObject();
  CSkinObject(const CSkinObject&) = delete;
  CSkinObject& operator=(const CSkinObject&) = delete;

  // A loaded description of the control's own kind, or null for none; any
  // other description is ignored.
  virtual void SetSkin(CBaseSkin* skin) = 0;
  virtual ESkinType GetSkinType() = 0;

  // Binds the control to the skin file's section `name` (the manager keeps
  // the binding across later loads).
  void AttachSkinByName(CString name) { m_bAttached = CSkinManager::instance().AttachSkin(this, name); }

  BOOL IsAttached() const { return m_bAttached; }
  // The copy of the parent's pixels under the control, or an empty image.
  const CImage& GetBackgroundCopy() const { return m_imgBackground; }

  // Copies what `parentDC` shows under `control` (in the parent's client
  // coordinates) into the background copy; releases the copy when one of
  // the three is missing.
  void CopyParentBackground(CWnd* parent, CWnd* control, CDC* parentDC);

 protected:
  CImage m_imgBackground;
  BOOL m_bAttached = FALSE;
};

template <class Control, class Description, ESkinType Type>
class CSkinClass : public CSkinObject {
 public:
  using SkinDescription = Description;
  static constexpr ESkinType kSkinType = Type;

  // Makes `skin` the default of every instance without an own description
  // and lets each live instance change its look.
  static void SetDefaultSkin(CBaseSkin* skin) {
    if (!Accepts(skin)) return;
    s_pSkin = static_cast<Description*>(skin);
    for (CSkinClass* object : Instances()) static_cast<Control*>(object)->OnChangeSkin();
  }

  void SetSkin(CBaseSkin* skin) override {
    if (!Accepts(skin)) return;
    m_pSkin = static_cast<Description*>(skin);
    static_cast<Control*>(this)->OnChangeSkin();
  }

  ESkinType GetSkinType() override { return Type; }

  // Takes the parent's pixels under the control from `dc`, on which the
  // parent has drawn its background; skinned painting shows them under its
  // images.
  void SetBackground(CDC* dc) {
    Control* self = static_cast<Control*>(this);
    CopyParentBackground(self->GetParent(), self, dc);
  }

  // For the manager's registration of the class.
  static CBaseSkin* CreateSkinDescription() { return new Description; }

 protected:
  CSkinClass() { InstanceList().push_back(this); }
  ~CSkinClass() override { InstanceList().remove(this); }

  // The own description when there is one, else the class default.
  Description* GetSkin() const { return m_pSkin ? m_pSkin : s_pSkin; }
  // The control draws skinned only while its description is loaded.
  BOOL IsSkinActive() const {
    Description* skin = GetSkin();
    return skin && skin->IsLoaded();
  }
  // Live instances in construction order.
  static const std::list<CSkinClass*>& Instances() { return InstanceList(); }

  Description* m_pSkin = nullptr;

 private:
  static bool Accepts(CBaseSkin* skin) { return !skin || (skin->IsLoaded() && skin->GetType() == Type); }

  // Made on first use, so that controls that are static objects themselves
  // find it built whatever the order of static construction.
  static std::list<CSkinClass*>& InstanceList() {
    static std::list<CSkinClass*> s_listObject;
    return s_listObject;
  }

  static inline Description* s_pSkin = nullptr;
};

// Registers a control class with the manager when the library loads.
#define PANELINE_REGISTER_SKIN_CLASS(ControlClass)                                         \
  static const SkinClassEntry paneline_registered_##ControlClass =                         \
      CSkinManager::RegisterSkinClass(ControlClass::kSkinType,                             \
                                      SkinClassEntry{&ControlClass::CreateSkinDescription, \
                                                     &ControlClass::SetDefaultSkin})

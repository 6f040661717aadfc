// A check box (automatic or three-state) drawn from a CCheckSkin: the band of
// its state strip that fits its check and mouse state, then its text.
// Without a loaded description it is a plain button.
#pragma once
#include "Paneline/check_skin.h"
#include "Paneline/skin_object.h"
#include "Paneline/skin_state_button.h"

class CSkinCheck : public CSkinStateButton, public CSkinClass<CSkinCheck, CCheckSkin, SKIN_CHECK> {
  friend class CSkinClass<CSkinCheck, CCheckSkin, SKIN_CHECK>;
  DECLARE_DYNAMIC(CSkinCheck)

 public:
  CSkinCheck();
  ~CSkinCheck() override;

 protected:
  CStateBoxSkin* GetStateSkin() const override { return GetSkin(); }
  UINT GetBandCount() const override { return CCheckSkin::kBandCount; }
  const CImage& GetBackground() const override { return m_imgBackground; }
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin() { ResetLook(); }
};

// A radio button drawn from a CRadioSkin: the band of
// its state strip that fits its check and mouse state, then its text.
// Without a loaded description it is a plain button.
#pragma once
#include "Paneline/radio_skin.h"
#include "Paneline/skin_object.h"
#include "Paneline/skin_state_button.h"

class CSkinRadio : public CSkinStateButton, public CSkinClass<CSkinRadio, CRadioSkin, SKIN_RADIO> {
  friend class CSkinClass<CSkinRadio, CRadioSkin, SKIN_RADIO>;
  DECLARE_DYNAMIC(CSkinRadio)

 public:
  CSkinRadio();
  ~CSkinRadio() override;

 protected:
  CStateBoxSkin* GetStateSkin() const override { return GetSkin(); }
  UINT GetBandCount() const override { return CRadioSkin::kBandCount; }
  const CImage& GetBackground() const override { return m_imgBackground; }
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin() { ResetLook(); }
};

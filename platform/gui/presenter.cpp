#include "platform/gui/presenter.h"

#include "platform/gdi/layer_lock.h"

namespace platform::gui {

namespace {

// Headless: windows live only in memory; tests look at them through
// headless.h and drive them through the inject_* calls.
class HeadlessPresenter final : public Presenter {};

std::unique_ptr<Presenter>& slot() {
  static auto* p = new std::unique_ptr<Presenter>(new HeadlessPresenter());
  return *p;
}

}  // namespace

Presenter& presenter() {
  LayerLock lock;
  return *slot();
}

void set_presenter(std::unique_ptr<Presenter> p) {
  LayerLock lock;
  slot() = p ? std::move(p) : std::make_unique<HeadlessPresenter>();
}

}  // namespace platform::gui

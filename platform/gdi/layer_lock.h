// One lock for the whole window and drawing layer. Windows, handles and
// surfaces are touched from more than one thread (posts from workers,
// renders from tests), and one lock leaves no lock order to get wrong. It is
// never held while a window procedure, hook or callback runs.
#pragma once
#include <mutex>

namespace platform {

std::recursive_mutex& layer_mutex();

class LayerLock {
 public:
  LayerLock() : guard_(layer_mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

}  // namespace platform

namespace platform::gdi {
using platform::LayerLock;
}

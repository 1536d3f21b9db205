// Owner of an outside interface pointer, released through the interface's
// own Release operation.
#pragma once

#include <memory>

template <typename Interface>
struct ReleaseInterface {
  void operator()(Interface* instance) const {
    if (instance != nullptr) instance->Release();
  }
};

template <typename Interface>
using interface_ptr = std::unique_ptr<Interface, ReleaseInterface<Interface>>;

// scope_exit(f): runs f when the scope ends, unless release() was called.
#pragma once

#include <utility>

namespace engb {

// Holds a callable and a flag; the destructor calls it while the flag is set, and release() or a
// move out of the object clears the flag.
template <typename F>
class scope_exit_t {
 public:
  explicit scope_exit_t(F f) noexcept : f_(std::move(f)) {}
  scope_exit_t(scope_exit_t&& other) noexcept : f_(std::move(other.f_)), armed_(other.armed_) {
    // Without this the moved-from object would run f as well.
    other.armed_ = false;
  }
  scope_exit_t(const scope_exit_t&) = delete;
  scope_exit_t& operator=(const scope_exit_t&) = delete;
  scope_exit_t& operator=(scope_exit_t&&) = delete;
  ~scope_exit_t() {
    if (armed_) f_();
  }
  void release() noexcept { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

template <typename F>
scope_exit_t<F> scope_exit(F f) noexcept {
  return scope_exit_t<F>(std::move(f));
}

}  // namespace engb

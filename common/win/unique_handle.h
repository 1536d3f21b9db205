// Move-only owners of Win32 handles.
//
// unique_any<Traits> owns one value of Traits::type and closes it with
// Traits::close when it goes out of scope, is reset or is assigned. Closing
// keeps the caller's GetLastError() intact, so an owner can be destroyed on an
// error path without hiding the error. put() releases the old value and hands
// out the address for an out-parameter.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <winsvc.h>

#include <utility>

namespace engb {

// Traits supplies the value's type, its invalid() value and close(). The invalid value doubles as
// the empty state, so close() never receives it, and a moved-from or released owner destructs
// without effect.
template <typename Traits>
class unique_any {
 public:
  using pointer = typename Traits::type;

  unique_any() noexcept : value_(Traits::invalid()) {}
  // Takes ownership: nothing else may close the value afterwards. Passing the invalid value gives
  // an empty owner, so an API result can be wrapped first and tested later.
  explicit unique_any(pointer value) noexcept : value_(value) {}
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    // The source is emptied before the old value here is closed, so the two objects never own the
    // same value.
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  ~unique_any() { reset(); }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

  // Must not be given the value already held: it would be closed and then stored again.
  void reset(pointer value = Traits::invalid()) noexcept {
    if (value_ != Traits::invalid()) {
      const DWORD saved = ::GetLastError();
      Traits::close(value_);
      ::SetLastError(saved);
    }
    value_ = value;
  }
  // Gives up ownership without closing; from here on the caller has to close the value.
  pointer release() noexcept {
    pointer value = value_;
    value_ = Traits::invalid();
    return value;
  }
  // Emptying first means a callee that fails without writing leaves an empty owner. The address
  // points into this object, so it must not outlive it.
  pointer* put() noexcept {
    reset();
    return &value_;
  }

 private:
  pointer value_;
};

namespace traits {
struct handle {
  using type = HANDLE;
  static type invalid() { return nullptr; }
  static void close(type h) { ::CloseHandle(h); }
};
// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; held under the handle traits, a
// failed open would test as true.
struct file {
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(type h) { ::CloseHandle(h); }
};
// Search handles from FindFirstFile need FindClose; CloseHandle is not for them.
struct find {
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(type h) { ::FindClose(h); }
};
struct hkey {
  using type = HKEY;
  static type invalid() { return nullptr; }
  static void close(type h) { ::RegCloseKey(h); }
};
// FreeLibrary drops one module reference, so this suits LoadLibrary results, not GetModuleHandle
// ones, which add no reference.
struct hmodule {
  using type = HMODULE;
  static type invalid() { return nullptr; }
  static void close(type h) { ::FreeLibrary(h); }
};
// Zero is not the invalid value for a socket, so an empty owner holds INVALID_SOCKET.
struct socket {
  using type = SOCKET;
  static type invalid() { return INVALID_SOCKET; }
  static void close(type s) { ::closesocket(s); }
};
struct view {
  using type = void*;
  static type invalid() { return nullptr; }
  static void close(type p) { ::UnmapViewOfFile(p); }
};
struct local_mem {
  using type = HLOCAL;
  static type invalid() { return nullptr; }
  static void close(type p) { ::LocalFree(p); }
};
struct sc_handle {
  using type = SC_HANDLE;
  static type invalid() { return nullptr; }
  static void close(type h) { ::CloseServiceHandle(h); }
};
// DestroyWindow works only on the thread that created the window, so the owner must be reset or
// destroyed there.
struct hwnd {
  using type = HWND;
  static type invalid() { return nullptr; }
  static void close(type h) { ::DestroyWindow(h); }
};
// A menu assigned to a window is destroyed with it; such a menu has to be released from its owner
// first.
struct hmenu {
  using type = HMENU;
  static type invalid() { return nullptr; }
  static void close(type h) { ::DestroyMenu(h); }
};
struct hicon {
  using type = HICON;
  static type invalid() { return nullptr; }
  static void close(type h) { ::DestroyIcon(h); }
};
// HCERTSTORE without <wincrypt.h>, whose names clash with OpenSSL's.
struct cert_store {
  using type = void*;
  static type invalid() { return nullptr; }
  static void close(type store);  // CertCloseStore
};
// T is the specific GDI handle type, such as HFONT or HBRUSH. The object must not be selected into
// a device context when it is deleted.
template <typename T>
struct gdi {
  using type = T;
  static type invalid() { return nullptr; }
  static void close(type h) { ::DeleteObject(h); }
};
}  // namespace traits

using unique_handle = unique_any<traits::handle>;
using unique_file = unique_any<traits::file>;
using unique_find = unique_any<traits::find>;
using unique_hkey = unique_any<traits::hkey>;
using unique_hmodule = unique_any<traits::hmodule>;
using unique_socket = unique_any<traits::socket>;
using unique_view = unique_any<traits::view>;
using unique_hlocal = unique_any<traits::local_mem>;
using unique_sc_handle = unique_any<traits::sc_handle>;
using unique_hwnd = unique_any<traits::hwnd>;
using unique_hmenu = unique_any<traits::hmenu>;
using unique_hicon = unique_any<traits::hicon>;
using unique_cert_store = unique_any<traits::cert_store>;
template <typename T>
using unique_gdi = unique_any<traits::gdi<T>>;

}  // namespace engb

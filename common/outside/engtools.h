// Engtools.dll, the antivirus product's utility library: it tells whether a
// process image file is trusted. The service loads it at run time from its
// own folder and asks it through a component object:
//
//   HRESULT GetObjectInstance(const GUID& iid, EngtoolsHolder* holder)
//     stores the component object in holder->component; negative = failure.
//
// The component object and the trust checker are interface tables whose
// operations are called by position (counted from 0). Only the positions
// named here are used; the others are the library's own. The service calls,
// in this order: component position 4, position 8 (the checker), position 11
// (the holder's third value), each non-negative on success; then the
// checker's position 4 for every image path (0 = trusted). The objects are
// kept for the life of the process.
#pragma once

#include <windows.h>

#include <cstdint>

// {B2E7049A-3F61-4D8C-A5E2-90C1F7D3B826}
inline constexpr GUID kEngtoolsComponentIid = {
    0xB2E7049A, 0x3F61, 0x4D8C, {0xA5, 0xE2, 0x90, 0xC1, 0xF7, 0xD3, 0xB8, 0x26}};

inline constexpr wchar_t kEngtoolsLibraryName[] = L"Engtools.dll";
inline constexpr char kGetObjectInstanceExport[] = "GetObjectInstance";

#define ENGTOOLS_SLOT(n) virtual HRESULT Slot##n() = 0;

// The trust checker (operations in table order).
class ITrustChecker {
 public:
  ENGTOOLS_SLOT(0) ENGTOOLS_SLOT(1) ENGTOOLS_SLOT(2) ENGTOOLS_SLOT(3)
  // 0 when the image file at the full path is trusted; anything else when
  // it is not (or the path is unusable).
  virtual HRESULT CheckFile(const wchar_t* imagePath) = 0;  // 4

 protected:
  ~ITrustChecker() = default;
};

// The component object (operations in table order).
class IEngtoolsComponent {
 public:
  ENGTOOLS_SLOT(0) ENGTOOLS_SLOT(1) ENGTOOLS_SLOT(2) ENGTOOLS_SLOT(3)
  virtual HRESULT Initialize() = 0;  // 4: readies the component
  ENGTOOLS_SLOT(5) ENGTOOLS_SLOT(6) ENGTOOLS_SLOT(7)
  virtual HRESULT GetTrustChecker(ITrustChecker** checker) = 0;  // 8: after position 4
  ENGTOOLS_SLOT(9) ENGTOOLS_SLOT(10)
  virtual HRESULT GetThirdValue(std::uint32_t* value) = 0;  // 11: the holder's third member

 protected:
  ~IEngtoolsComponent() = default;
};

#undef ENGTOOLS_SLOT

// The caller's holder of the component, in member order.
struct EngtoolsHolder {
  IEngtoolsComponent* component = nullptr;  // stored by GetObjectInstance
  ITrustChecker* checker = nullptr;         // from component position 8
  bool initialised = false;                 // set by the caller once all three calls succeeded
  std::uint32_t thirdValue = 0;             // from component position 11
};

using GetObjectInstanceFn = HRESULT (*)(const GUID& iid, EngtoolsHolder* holder);

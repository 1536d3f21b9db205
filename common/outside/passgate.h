// Passgate.dll, the authentication library: export ordinal 1 hands out the
// authentication instance, an interface table whose operations the service
// calls by position. Only the positions named here are used; the others are
// the library's own.
//
//   bool GetAuthInstance(IAuthInstance** out, const GUID& iid, int reserved)
//
// The instance is released with Release (position 0).
#pragma once

#include <windows.h>

class CAlertLog;
class CDeviceSubserviceVersion;
class CLastScanSummary;

#ifdef PASSGATE_BUILD
#define PASSGATE_API __declspec(dllexport)
#else
#define PASSGATE_API __declspec(dllimport)
#endif

// {5D0C7E21-9A4B-4C6E-8F13-2B7A60D4C9E1}
inline constexpr GUID kAuthInstanceIid = {0x5D0C7E21, 0x9A4B, 0x4C6E, {0x8F, 0x13, 0x2B, 0x7A, 0x60, 0xD4, 0xC9, 0xE1}};

#define PASSGATE_SLOT(n) virtual bool Slot##n() = 0;

// Operations in table order (positions counted from 0).
class IAuthInstance {
 public:
  virtual void Release() = 0;  // 0
  PASSGATE_SLOT(1) PASSGATE_SLOT(2) PASSGATE_SLOT(3) PASSGATE_SLOT(4) PASSGATE_SLOT(5) PASSGATE_SLOT(6)
  PASSGATE_SLOT(7) PASSGATE_SLOT(8) PASSGATE_SLOT(9) PASSGATE_SLOT(10) PASSGATE_SLOT(11)
  virtual bool ReportSubserviceVersion(CDeviceSubserviceVersion* version) = 0;  // 12
  virtual bool SubmitAlert(CAlertLog* alert) = 0;                               // 13
  PASSGATE_SLOT(14) PASSGATE_SLOT(15) PASSGATE_SLOT(16) PASSGATE_SLOT(17) PASSGATE_SLOT(18)
  // What this operation does is the library's business; the service calls it
  // when another process of the agent sends it message 1037.
  virtual bool Operation19() = 0;  // 19
  PASSGATE_SLOT(20) PASSGATE_SLOT(21) PASSGATE_SLOT(22) PASSGATE_SLOT(23) PASSGATE_SLOT(24)
  PASSGATE_SLOT(25) PASSGATE_SLOT(26) PASSGATE_SLOT(27) PASSGATE_SLOT(28) PASSGATE_SLOT(29)
  virtual bool AssignAfbSettings() = 0;                                 // 30
  PASSGATE_SLOT(31)
  virtual bool QueryLastScanSummary(CLastScanSummary* summary) = 0;    // 32
  virtual bool ReportLastScanSummary(CLastScanSummary* summary) = 0;   // 33
  PASSGATE_SLOT(34) PASSGATE_SLOT(35)
  virtual bool AcknowledgeAlert(short alertEventType) = 0;             // 36

 protected:
  ~IAuthInstance() = default;
};

#undef PASSGATE_SLOT

extern "C" PASSGATE_API bool GetAuthInstance(IAuthInstance** instance, const GUID& iid, int reserved);

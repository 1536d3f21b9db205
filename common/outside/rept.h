// The agent's reporting library: the export "GetReportingInterface" hands
// out the reporting interface, an interface table whose operations are
// called by position. Only the positions named here are used.
//
//   bool GetReportingInterface(IReportingInterface** out, const GUID& iid,
//                              HWND window, void* caller)
//
// It is loaded at run time from CFilePaths::GetLocationRept() and released
// with Release (position 0).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// {7E3A1B52-6C0D-4F8A-9B24-1D5E8C3F0A67}
inline constexpr GUID kReportingInterfaceIid = {
    0x7E3A1B52, 0x6C0D, 0x4F8A, {0x9B, 0x24, 0x1D, 0x5E, 0x8C, 0x3F, 0x0A, 0x67}};

inline constexpr char kGetReportingInterfaceExport[] = "GetReportingInterface";

#define REPT_SLOT(n) virtual bool Slot##n() = 0;

// Operations in table order (positions counted from 0). The Report...
// operations take the engine's event text (compact JSON).
class IReportingInterface {
 public:
  virtual void Release() = 0;                              // 0
  virtual bool ReportScanStarted(const char* event) = 0;   // 1
  REPT_SLOT(2)
  virtual bool ReportScanFinished(const char* event) = 0;  // 3
  REPT_SLOT(4) REPT_SLOT(5) REPT_SLOT(6) REPT_SLOT(7) REPT_SLOT(8) REPT_SLOT(9) REPT_SLOT(10) REPT_SLOT(11)
  REPT_SLOT(12) REPT_SLOT(13) REPT_SLOT(14)
  virtual bool ReportThreatDetected(const char* event) = 0;  // 15
  REPT_SLOT(16) REPT_SLOT(17) REPT_SLOT(18) REPT_SLOT(19) REPT_SLOT(20) REPT_SLOT(21) REPT_SLOT(22)
  REPT_SLOT(23) REPT_SLOT(24) REPT_SLOT(25) REPT_SLOT(26) REPT_SLOT(27) REPT_SLOT(28) REPT_SLOT(29)
  // Remote-support session descriptors ("|"-separated texts).
  virtual bool GetRemoteSessions(std::vector<std::string>* sessions) = 0;  // 30
  REPT_SLOT(31) REPT_SLOT(32)
  virtual bool ReportShieldChange(const char* event) = 0;     // 33
  virtual bool ReportUpdateStarted(const char* event) = 0;    // 34
  virtual bool ReportUpdateFinished(const char* event) = 0;   // 35
  virtual bool ReportRestartRequest(const char* event) = 0;   // 36

 protected:
  ~IReportingInterface() = default;
};

#undef REPT_SLOT

using GetReportingInterfaceFn = bool (*)(IReportingInterface** instance, const GUID& iid, HWND window, void* caller);

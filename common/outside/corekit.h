// Corekit.dll, the utility library: the Windows service framework and the
// service installer, registry access, well-known file locations and the
// device identifier.
//
// Results: registry calls return Windows error codes (0 = success); the
// others return non-zero on success. Paths are wide and absolute.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

#ifdef COREKIT_BUILD
#define COREKIT_API __declspec(dllexport)
#else
#define COREKIT_API __declspec(dllimport)
#endif

// An open registry key. The caller clears m_hKey before first use; the
// destructor closes a key that is still open.
class COREKIT_API CRegistryTolvane {
 public:
  HKEY m_hKey;

  CRegistryTolvane();
  ~CRegistryTolvane();
  CRegistryTolvane(const CRegistryTolvane&) = delete;
  CRegistryTolvane& operator=(const CRegistryTolvane&) = delete;

  // ERROR_FILE_NOT_FOUND (2) when the key is missing.
  LONG Open(HKEY root, LPCWSTR path, REGSAM access);
  LONG Create(HKEY root, LPCWSTR path, LPWSTR keyClass, DWORD options, REGSAM access,
              LPSECURITY_ATTRIBUTES attributes, LPDWORD disposition);
  LONG Close();

  // name may be null for the key's default value. *chars is the buffer size
  // in characters on entry and the length read (with terminator) on return.
  LONG QueryStringValue(LPCWSTR name, LPWSTR buffer, ULONG* chars);
  LONG QueryDWORDValue(LPCWSTR name, DWORD& value);
  LONG QueryQWORDValue(LPCWSTR name, ULONGLONG& value);
  // The library allocates *data with new[]; the caller releases it with delete[].
  LONG QueryBinaryValue(LPCWSTR name, BYTE*& data, ULONG& bytes);
  LONG SetDWORDValue(LPCWSTR name, DWORD value);
  // Deletes root\path and its whole subtree; viewFlags is 0 or a KEY_WOW64_* flag.
  LONG RecurseDeleteKey(HKEY root, LPCWSTR reserved, LPCWSTR path, REGSAM viewFlags = 0);

  // Renames a value of HKEY_LOCAL_MACHINE\keyPath (data and type kept).
  // viewFlags is 0 or a KEY_WOW64_* flag. Non-zero on success, and when the
  // old name is gone and the new one exists (renamed before), so a repeated
  // rename answers the same as the first.
  static int RenameRegistryEntry(LPCWSTR keyPath, LPCWSTR oldName, LPCWSTR newName, REGSAM viewFlags);
};

// Well-known locations of the product's files.
class COREKIT_API CFilePaths {
 public:
  static std::wstring GetLocationLogFile();
  static std::wstring GetInstallLogFilePath();
  static std::wstring GetLocationPassgate();
  static std::wstring GetLocationRept();
  // Antivirus installation folder, ending with a backslash: as a native
  // program sees Program Files, and as a 32-bit program sees it.
  static std::wstring GetQuenvarOrZeltoDirectory();
  static std::wstring GetQuenvarOrZeltoDirectoryX86();
  static std::wstring GetLocationImagesFolder();
  static std::wstring GetLocationPipelink();
  static std::wstring GetLocationRulecache();
  static std::wstring GetLocationWebFilter();
  static std::wstring GetLocationAvUiExe();
  static std::wstring GetLocationDesktopIconFile();
  static std::wstring GetLocationOnlineBackupUIExe();
  // Narrow paths of the extra CA bundle and CRL file; non-zero when the CA
  // bundle exists. The CRL path is empty when that file does not exist.
  static int GetCAandCRLfilePaths(std::string& caFile, std::string& crlFile);
  // Folder for logs, the policy database and journals, ending with a backslash.
  static std::wstring GetDataFolder();
};

class COREKIT_API CDeviceInfo {
 public:
  // Non-zero when this device's identifier is known.
  static int GetDeviceID(int* deviceId);
};

// The service framework. A derived class supplies the operations below;
// ServiceMain, called from the service-main function of the dispatcher
// table, runs the service under the given name until it stops:
//   OnInitialize; when it succeeds, report running and call Run(0), which
//   returns when the service has stopped; then report stopped.
// The control handler answers at once: a stop request reports stop pending
// and calls OnStop on a thread of its own; session changes and power events
// call OnSessionChange and OnPowerEvent on the dispatcher's thread, only while
// the service runs.
class COREKIT_API CWindowsService {
 public:
  CWindowsService();
  CWindowsService(const CWindowsService&) = delete;
  CWindowsService& operator=(const CWindowsService&) = delete;

  // Virtual operations in their fixed order.
  virtual bool OnInitialize() = 0;
  virtual void OnUninitialize() = 0;
  virtual bool Run(int unused) = 0;
  virtual bool OnStop() = 0;
  virtual void OnSessionChange(DWORD sessionId, DWORD eventType) = 0;
  virtual void OnPowerEvent(DWORD eventType, LPVOID eventData) = 0;
  virtual ~CWindowsService();

  // Non-zero when the service ran and stopped cleanly.
  int ServiceMain(LPCWSTR serviceName, LPVOID reserved);

 protected:
  // True once the service control manager asked the service to stop. Run
  // checks it when it becomes able to stop: a stop that came earlier found
  // nothing to stop and is not sent again.
  bool IsStopRequested();

 private:
  static DWORD WINAPI ControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);
  DWORD OnControl(DWORD control, DWORD eventType, LPVOID eventData);
  void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD waitHintMs = 0);

  std::mutex lock_;  // guards the status record, the stop thread and the event calls
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  SERVICE_STATUS status_{};
  bool stopRequested_ = false;
  std::thread stopThread_;
};

// Installs and controls one service by name on the local service control
// manager. Results are non-zero on success.
class COREKIT_API CServiceControlManager {
 public:
  explicit CServiceControlManager(LPCWSTR serviceName);
  ~CServiceControlManager();
  CServiceControlManager(const CServiceControlManager&) = delete;
  CServiceControlManager& operator=(const CServiceControlManager&) = delete;

  // Registers this executable as an own-process service running as
  // LocalSystem (account null), started automatically when autoStart is set.
  // An existing registration is updated.
  int Install(LPCWSTR displayName, LPCWSTR description, LPCWSTR account, bool autoStart, bool interactive);
  int StartServiceW(DWORD argc, LPCWSTR* argv);
  // Asks the service to stop and waits until it has (at most 60 seconds).
  int StopService();
  // Stops the service when it runs, then removes it.
  int Uninstall();

 private:
  std::wstring name_;
};

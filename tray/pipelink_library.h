// Pipelink.dll as the tray uses it: loaded from its configured path and
// called through that module's client exports (ordinals 4, 6, 8 and 9), so
// the tray runs on, without pipes, when the library is missing.
#pragma once

#include "common/outside/pipelink.h"
#include "common/win/unique_handle.h"

#include <string>

namespace engb::tray {

class CPipelinkLibrary {
 public:
  // Loads the library; false, with nothing kept, when it does not load or
  // lacks one of the four exports.
  bool Load(const std::wstring& path);
  void Free();
  bool loaded() const { return static_cast<bool>(module_); }
  HMODULE module() const { return module_.get(); }

  PipelinkClient StartClient(void* context, PipelinkCallback callback, const wchar_t* pipeName) const;
  void StopClient(PipelinkClient client) const;
  void FreeMsgData(void* data) const;
  bool SendMsgToServer(PipelinkClient client, IpcMessage* message, IpcMessage* reply) const;

 private:
  unique_hmodule module_;
  decltype(&::StartClient) start_ = nullptr;
  decltype(&::StopClient) stop_ = nullptr;
  decltype(&::FreeMsgData) free_ = nullptr;
  decltype(&::SendMsgToServer) send_ = nullptr;
};

}  // namespace engb::tray

// What the tray does for the pipe messages that show or change something.
// DispatchServiceMessage (service_messages.h) decides, from the message id
// and its data, which of these runs; the tray application supplies the real
// actions (popups, dialogs, proxy refresh, locking), and tests supply their
// own to watch the dispatch.
#pragma once

#include "common/outside/pipelink.h"

#include <cstdint>
#include <string>

namespace engb::tray {

// The data of message 11, decoded.
struct ServicePopupRequest {
  std::wstring body;
  std::wstring title;
  std::string link;  // may be empty
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t displaySeconds = 0;
  std::uint16_t popupId = 0;
  bool skipIfShowing = false;
};

class IServiceActions {
 public:
  virtual void ShowServicePopup(const ServicePopupRequest& request) = 0;  // 11
  virtual void RefreshProxy() = 0;                                        // 27 with bit 4
  virtual void HandleUpgradeRequest() = 0;                                // 39
  virtual void ShowStringNotice(unsigned stringId) = 0;                   // 43
  virtual void HandleRestartRequest(std::uint32_t exitFlags) = 0;         // 48
  // 49: the request as it arrived; the answer (50) is sent by the action.
  virtual void HandleConsentRequest(const IpcMessage& request) = 0;
  virtual void LockWorkStation() = 0;                                     // 51

 protected:
  ~IServiceActions() = default;
};

}  // namespace engb::tray

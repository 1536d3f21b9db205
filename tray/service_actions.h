// What the tray does for the pipe messages that show or change something.
// DispatchServiceMessage (service_messages.h) decides, from the message id
// and its data, which of these runs; the tray application supplies the real
// actions (popups, dialogs, proxy refresh, locking), and tests supply their
// own to watch the dispatch.
#pragma once

#include "common/outside/pipelink.h"
#include "tray/core/service_popup_request.h"

#include <cstdint>

namespace engb::tray {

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

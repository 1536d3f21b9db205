// CTNotifyMsgWnd: the popup a service asks for (pipe message 11), with an
// optional web link that a left click opens. ShowServicePopup shows one for a
// decoded request; a request with the skip flag whose id is that of the
// service popup on screen is dropped.
#pragma once

#include "tray/service_actions.h"
#include "tray/ui/notification.h"

#include <cstdint>
#include <string>

namespace engb::tray::ui {

class CTNotifyMsgWnd : public CTNotification {
 public:
  explicit CTNotifyMsgWnd(std::string link) : m_link(std::move(link)) {}
  void OnEvent(UINT message) override;

 private:
  std::string m_link;
};

// The id of the service popup on screen (0 when none).
std::uint16_t CurrentServicePopupId();

// Shows the popup of request over owner (the tray's main window) with the
// process's resource module and UI language. False when it was dropped or
// could not be shown.
bool ShowServicePopup(const ServicePopupRequest& request, HWND owner);

}  // namespace engb::tray::ui

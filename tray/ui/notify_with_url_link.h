// CTNotifyWithURLLink: a notice of the tray itself from a localized string
// (the start-up notices and the notice of pipe message 43). It may carry a
// web link with parameters that the first left click opens; the notices
// shown by ShowStringNotice carry none, so a click only closes them.
#pragma once

#include "tray/ui/notification.h"

#include <string>

namespace engb::tray::ui {

class CTNotifyWithURLLink : public CTNotification {
 public:
  CTNotifyWithURLLink(std::string link, std::string parameters)
      : m_link(std::move(link)), m_parameters(std::move(parameters)) {}
  void OnEvent(UINT message) override;

 private:
  bool m_opened = false;
  std::string m_link;
  std::string m_parameters;
};

// Shows string stringId of the process's resource module (escapes decoded)
// for 10 seconds in a 300 x 175 popup titled with the brand name, owned by
// owner (the tray's main window). False when the string is missing or empty,
// or the popup could not be shown.
bool ShowStringNotice(UINT stringId, HWND owner);

}  // namespace engb::tray::ui

// The content of pipe message 11 (show a notification), decoded.
#pragma once

#include <cstdint>
#include <string>

namespace engb::tray {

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

}  // namespace engb::tray

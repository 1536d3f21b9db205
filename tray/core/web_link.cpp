#include "tray/core/web_link.h"

#include "common/core/ascii_text.h"

namespace engb::tray {

bool IsWebLink(std::string_view link) {
  for (const char c : link) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (link.size() > scheme.size() && EqualsNoCase(link.substr(0, scheme.size()), scheme)) return true;
  }
  return false;
}

}  // namespace engb::tray

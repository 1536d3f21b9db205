// What proxy detection reads out of URLs: the host of the address a proxy is
// looked up for, the local file name of a downloaded script, and which
// downloads skip the shared proxy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::detect {

// The host of a URL: from after the first "//" (or from the start when there
// is none) up to the first "/" or ":" after it, or to the end.
std::string HostOfUrl(std::string_view url);

// The file name a script is downloaded to: the part of its URL after the
// last "/" or "\". Empty (no name at all) when the URL has neither.
//
// The name comes from outside, so it is made a plain file name in the
// download folder: characters that Windows does not allow in a file name
// (control characters and <>:"/\|?*) become "_", a reserved device name
// (CON, NUL, COM1, ...) gets a leading "_", and a name made only of dots
// becomes the empty name, which no file can be opened under.
std::optional<std::string> ScriptFileName(std::string_view url);

// "file:/" URLs (case-sensitive) are read from disk; no HTTP status arrives.
bool IsFileUrl(std::string_view url);

// Downloads from the local update mirror (port 4158) and the local agent's
// web port (30861) go direct, whatever proxy the shared record names.
bool BypassesSharedProxy(std::string_view url);

}  // namespace engb::detect

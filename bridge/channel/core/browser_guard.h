// Requests that a web page can make a browser send to the loopback server
// (an image tag, a form, DNS rebinding) carry headers that the service's own
// peers never send. Such requests are dropped unanswered.
#pragma once

#include <string_view>

namespace engb::channel {

// True when the header part carries an "Origin" or "Sec-Fetch-Site" header,
// or a "Host" header that names anything but localhost, 127.0.0.1 or [::1]
// (optionally with the given port). Header names are case-insensitive.
bool IsBrowserRequest(std::string_view headerPart, unsigned port);

}  // namespace engb::channel

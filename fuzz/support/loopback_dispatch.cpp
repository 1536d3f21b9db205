/*
 * Takes one framed request through the server's parsers and turns the outcome into a number for
 * the harness. The framing is checked first, since later steps cut the text at headerLength; then
 * come the browser test, the target, and the handler picked by the target's name. A failed check
 * aborts the process, while a refused request just returns 0.
 */
#include "fuzz/support/loopback_dispatch.h"

#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/channel/channel_state.h"
#include "bridge/channel/core/browser_guard.h"
#include "bridge/channel/core/messages.h"
#include "fuzz/support/fuzz_check.h"

namespace engb::fuzz {

namespace {

using namespace engb::channel;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void CheckRequest(std::string_view request, std::size_t headerLength) {
  // The bounds come first: below 4, the subtraction in the next check would wrap around.
  FUZZ_CHECK(headerLength >= 4 && headerLength <= kMaxHeaderBytes && headerLength <= request.size());
  const std::string_view header = request.substr(0, headerLength);
  // The first blank line must be the one that ends the header: "GET / HTTP/1.1\r\n\r\n" has length
  // 18 and the match is at 14.
  FUZZ_CHECK(header.find("\r\n\r\n") == headerLength - 4);
  const auto length = ContentLength(header);
  FUZZ_CHECK(length.has_value() && request.size() == headerLength + *length);
  FUZZ_CHECK(request.size() <= kMaxRequestBytes);
}

// The target is the end of the request line's text before its last blank.
void CheckTarget(std::string_view request, const RequestTarget& target) {
  FUZZ_CHECK(!target.name.empty() && target.name.find('/') == std::string::npos);
  const std::string_view line = request.substr(0, request.find("\r\n"));
  const std::size_t blank = line.rfind(' ');
  FUZZ_CHECK(blank != std::string_view::npos);
  const std::string_view head = line.substr(0, blank);
  // For the name status and the query a=1 the text must end in "/status?a=1"; with an empty query
  // the question mark may be there or not.
  FUZZ_CHECK(EndsWith(head, "/" + target.name + "?" + target.query) ||
             (target.query.empty() && EndsWith(head, "/" + target.name)));
}

}  // namespace

int DispatchLikeServer(std::string_view request, std::size_t headerLength) {
  CheckRequest(request, headerLength);
  if (IsBrowserRequest(request.substr(0, headerLength), kServerPort)) return kDropConnection;
  const auto target = ParseRequestTarget(request);
  if (!target) return 0;
  CheckTarget(request, *target);
  const std::string_view body = request.substr(headerLength);
  switch (RouteOf(target->name)) {
    case RequestRoute::Auth:
      return ParseAuthBody(body) ? 1 : 0;
    case RequestRoute::Secured: {
      Envelope envelope;
      return ParseEnvelope(body, &envelope) == EnvelopeError::None ? 1 : 0;
    }
    case RequestRoute::Internal:
      // This runs the parser on the input; the answer depends on the name alone.
      avcontrol::ParseQuery(target->query);
      return avcontrol::InternalCommandOf(target->name) != avcontrol::InternalCommand::Unknown ? 1 : 0;
  }
  return 0;
}

}  // namespace engb::fuzz

#include "bridge/channel/core/request_framing.h"

#include "common/core/ascii_text.h"
#include <cctype>

namespace engb::channel {

namespace {
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kContentLengthHeader = "\r\nContent-Length: ";
}  // namespace

std::optional<std::size_t> ContentLength(std::string_view headerPart) {
  const std::size_t at = headerPart.find(kContentLengthHeader);
  if (at == std::string_view::npos) return std::size_t{0};
  std::string_view value = headerPart.substr(at + kContentLengthHeader.size());
  value = value.substr(0, value.find("\r\n"));
  if (value.empty() || value.size() > kMaxContentLengthDigits) return std::nullopt;
  std::size_t length = 0;
  for (const char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

int AssembleRequests(std::string& buffer, std::string_view bytes, const RequestDispatcher& dispatch) {
  buffer.append(bytes.data(), bytes.size());
  int total = 0;
  for (;;) {
    const std::size_t blank = buffer.find(kBlankLine);
    if (blank == std::string::npos) {
      return buffer.size() > kMaxHeaderBytes ? kDropConnection : total;
    }
    const std::size_t headerLength = blank + kBlankLine.size();
    if (headerLength > kMaxHeaderBytes) return kDropConnection;
    // Only this request's own header part counts, not a later request's.
    const auto contentLength = ContentLength(std::string_view(buffer).substr(0, headerLength));
    if (!contentLength || headerLength + *contentLength > kMaxRequestBytes) return kDropConnection;
    const std::size_t requestLength = headerLength + *contentLength;
    if (buffer.size() < requestLength) return total;

    const std::string request = buffer.substr(0, requestLength);
    buffer.erase(0, requestLength);
    const int result = dispatch(request, headerLength);
    if (result <= 0) return result;
    total += result;
  }
}

std::optional<RequestTarget> ParseRequestTarget(std::string_view request) {
  const std::size_t lineEnd = request.find("\r\n");
  if (lineEnd == std::string_view::npos) return std::nullopt;
  const std::size_t blank = request.rfind(' ', lineEnd);
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view head = request.substr(0, blank);
  const std::size_t slash = head.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::size_t question = head.rfind('?');

  // A "/" after the last "?" leaves no sound name: such a request is ignored.
  if (question != std::string_view::npos && question < slash) return std::nullopt;

  RequestTarget target;
  if (question == std::string_view::npos) {
    target.name = std::string(head.substr(slash + 1));
  } else {
    target.name = std::string(head.substr(slash + 1, question - slash - 1));
    target.query = std::string(head.substr(question + 1));
  }
  if (target.name.empty()) return std::nullopt;
  return target;
}


RequestRoute RouteOf(std::string_view name) {
  if (engb::EqualsNoCase(name, "auth")) return RequestRoute::Auth;
  if (engb::EqualsNoCase(name, "secured")) return RequestRoute::Secured;
  return RequestRoute::Internal;
}

}  // namespace engb::channel

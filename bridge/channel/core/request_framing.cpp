/*
 * Buffers the bytes of a connection and cuts them into complete HTTP requests. AssembleRequests
 * appends the new bytes, then loops: it finds the blank line, gets the body length from
 * ContentLength, and hands the whole request to the dispatcher before consuming it. An incomplete
 * request stays in the RequestBuffer for the next call. ParseRequestTarget and RouteOf work on one
 * request's text and keep no state.
 */
#include "bridge/channel/core/request_framing.h"

#include "common/core/ascii_text.h"

#include <algorithm>
#include <cctype>

namespace engb::channel {

namespace {
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kContentLengthHeader = "\r\nContent-Length: ";
constexpr std::string_view kBlanks = " \t";
}  // namespace

void RequestBuffer::Append(std::string_view bytes) {
  // With 600 bytes consumed and 400 pending the front is erased, which moves 400 bytes; with 300
  // consumed and 700 pending it stays. Views from an earlier Pending() do not survive this call.
  if (start_ > 0 && start_ >= size()) {
    bytes_.erase(0, start_);
    start_ = 0;
  }
  bytes_.append(bytes.data(), bytes.size());
}

void RequestBuffer::Consume(std::size_t n) {
  start_ += std::min(n, size());
  if (start_ == bytes_.size()) {
    bytes_.clear();
    start_ = 0;
  }
}

void RequestBuffer::Release() {
  std::string().swap(bytes_);
  start_ = 0;
}

std::optional<std::size_t> ContentLength(std::string_view headerPart) {
  // The leading line break in the search text makes the name match only at the start of a header
  // line, never inside another header's value.
  const std::size_t at = headerPart.find(kContentLengthHeader);
  if (at == std::string_view::npos) return std::size_t{0};
  std::string_view value = headerPart.substr(at + kContentLengthHeader.size());
  value = value.substr(0, value.find("\r\n"));
  const std::size_t first = value.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  // For "  42 " first is 2 and the last non-blank is at 3, so two characters remain: "42".
  value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
  // Eight digits give at most 99,999,999, so neither the loop below nor the caller's sum with the
  // header length can overflow.
  if (value.size() > kMaxContentLengthDigits) return std::nullopt;
  std::size_t length = 0;
  for (const char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

int AssembleRequests(RequestBuffer& buffer, std::string_view bytes, const RequestDispatcher& dispatch) {
  buffer.Append(bytes);
  // Whatever waits for more bytes counts against the cap.
  auto wait = [&buffer](int result) { return buffer.size() > kMaxBufferedBytes ? kDropConnection : result; };
  int total = 0;
  for (;;) {
    // Fetched again on every round, because Consume moves the front and may clear the storage.
    const std::string_view pending = buffer.Pending();
    const std::size_t blank = pending.find(kBlankLine);
    if (blank == std::string_view::npos) {
      return pending.size() > kMaxHeaderBytes ? kDropConnection : wait(total);
    }
    const std::size_t headerLength = blank + kBlankLine.size();
    if (headerLength > kMaxHeaderBytes) return kDropConnection;
    // Only this request's own header part counts, not a later request's.
    const auto contentLength = ContentLength(pending.substr(0, headerLength));
    if (!contentLength || headerLength + *contentLength > kMaxRequestBytes) return kDropConnection;
    const std::size_t requestLength = headerLength + *contentLength;
    if (pending.size() < requestLength) return wait(total);

    // The dispatcher gets a view into the buffer, so the request is consumed only after it
    // returns. A request that fails is consumed too and is not dispatched again.
    const int result = dispatch(pending.substr(0, requestLength), headerLength);
    buffer.Consume(requestLength);
    if (result < 0) return result;
    // Results 1, 1, 0 return 0, not 2: the earlier successes are not reported.
    if (result == 0) return wait(0);  // later requests wait for more bytes
    total += result;
  }
}

std::optional<RequestTarget> ParseRequestTarget(std::string_view request) {
  const std::size_t lineEnd = request.find("\r\n");
  if (lineEnd == std::string_view::npos) return std::nullopt;
  // The version is cut off first because "HTTP/1.1" holds a "/" of its own. "GET /a/auth?x=1
  // HTTP/1.1" leaves "GET /a/auth?x=1", which gives the name "auth" and the query "x=1".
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
  // Every other name lands here, unknown ones included, so the internal handler has to cope with
  // them.
  return RequestRoute::Internal;
}

}  // namespace engb::channel

// Cutting HTTP requests out of a connection's byte stream.
//
// A request is the header part (request line and header lines up to and
// including the first blank line) followed by exactly Content-Length body
// bytes (none without the header). The request name is the last element of
// the path; the query is what follows "?". Method, version and the other
// headers do not matter to the peers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engb::channel {

// Limits on what a peer may make the service buffer; beyond them the
// connection is dropped.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxContentLengthDigits = 8;

// Handles one complete request (header part and body); the result is added
// to the assembler's total. 0 or less stops the assembly (the request was
// not answered with success).
using RequestDispatcher = std::function<int(std::string_view request, std::size_t headerLength)>;

// The connection must be dropped: its input breaks the limits or its
// Content-Length is unusable.
inline constexpr int kDropConnection = -1;

// Appends bytes to the connection's buffer and dispatches every request that
// is now complete, in order. Returns the total of the dispatcher's results,
// the first result that is 0 or less (later requests wait for more bytes),
// or kDropConnection.
int AssembleRequests(std::string& buffer, std::string_view bytes, const RequestDispatcher& dispatch);

// The Content-Length of a header part: 0 when the header is absent, nothing
// when its value is unusable (longer than 8 characters, negative, not a
// number).
std::optional<std::size_t> ContentLength(std::string_view headerPart);

struct RequestTarget {
  std::string name;
  std::string query;
};

// Name and query from the request line; nothing when the line has no
// terminator, no blank before the version, no "/", or an empty name.
std::optional<RequestTarget> ParseRequestTarget(std::string_view request);

// Which handler a request name goes to; names compare without regard to case.
enum class RequestRoute { Auth, Secured, Internal };
RequestRoute RouteOf(std::string_view name);

}  // namespace engb::channel

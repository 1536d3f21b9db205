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
// connection is dropped. A header part without its blank line may not grow
// past kMaxHeaderBytes, a request past kMaxRequestBytes, and everything
// buffered on a connection (requests that wait behind a failed one
// included) past kMaxBufferedBytes.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxBufferedBytes = kMaxRequestBytes;
inline constexpr std::size_t kMaxContentLengthDigits = 8;

// The bytes of one connection that no request has consumed yet. Consuming
// moves an offset; the consumed front is dropped when more bytes arrive and
// it is at least as large as what is still pending, so that each byte is
// moved at most once on average and consuming a request costs nothing in
// proportion to what stays buffered.
class RequestBuffer {
 public:
  void Append(std::string_view bytes);
  // What is buffered and not consumed.
  std::string_view Pending() const { return std::string_view(bytes_).substr(start_); }
  std::size_t size() const { return bytes_.size() - start_; }
  bool empty() const { return size() == 0; }
  // Drops n bytes (at most size()) from the front of what is pending.
  void Consume(std::size_t n);
  // Frees the storage.
  void Release();

 private:
  std::string bytes_;
  std::size_t start_ = 0;
};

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
// or kDropConnection (also when what stays buffered breaks a limit).
int AssembleRequests(RequestBuffer& buffer, std::string_view bytes, const RequestDispatcher& dispatch);

// The Content-Length of a header part: 0 when the header is absent, nothing
// when its value is unusable (longer than 8 digits, negative, not a number).
// Blanks and tabs around the value do not count.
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

// A peer that keeps sending: one short stream sent over and over until
// somewhat more than the request cap went out, in reads of up to 1023 bytes,
// each request dispatched the way the server's connection threads do.
//
// Input: the first byte seeds the sizes of the reads; the rest is the stream
// that is repeated.
//
// Checks: whatever state the assembler is in (requests that fail to route
// and wait for more bytes included), the connection never holds more than
// the buffering cap; every request handed on passes the checks of
// loopback_dispatch.h.
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/loopback_dispatch.h"
#include "fuzz/support/piece_sizes.h"

#include <string>

using namespace engb::channel;

namespace {

constexpr std::size_t kLargestRead = 1023;
// Enough to pass the cap even when every read lets one request through.
constexpr std::size_t kFloodBytes = kMaxRequestBytes + kMaxHeaderBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view unit(reinterpret_cast<const char*>(data + 1), size - 1);

  // The stream repeated as often as the longest read needs, so that every
  // read is one slice of it.
  std::string stream;
  while (stream.size() < unit.size() + kLargestRead) stream += unit;

  engb::fuzz::ConnectionBuffer buffer;
  const RequestDispatcher dispatch = engb::fuzz::DispatchLikeServer;
  engb::fuzz::PieceSizes sizes(data[0], kLargestRead);
  std::size_t at = 0;
  for (std::size_t sent = 0; sent < kFloodBytes;) {
    const std::size_t n = sizes.Next();
    if (AssembleRequests(buffer, std::string_view(stream).substr(at, n), dispatch) == kDropConnection) break;
    FUZZ_CHECK(engb::fuzz::Buffered(buffer) <= kMaxBufferedBytes);
    sent += n;
    at = (at + n) % unit.size();
  }
  return 0;
}

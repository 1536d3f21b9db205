// What a peer sends to the service's loopback server: a byte stream cut into
// requests, each request checked by the browser guard, its target parsed and
// routed, the way the server's connection threads do.
//
// Input: the first byte seeds the sizes of the reads (1 to 1023 bytes, the
// server's receive size); the rest is the stream. (request_flood sends one
// stream over and over, for the buffer's cap.)
//
// Checks:
//  - every request handed on is one header part (up to its first blank
//    line, within the header cap) and exactly Content-Length body bytes,
//    within the request cap, and a parsed target is the request line's own
//    text (loopback_dispatch.h);
//  - the requests handed on, and whether the connection is dropped, do not
//    depend on how the stream was split (with every request succeeding,
//    whole stream against pieces).
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/loopback_dispatch.h"
#include "fuzz/support/piece_sizes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace engb::channel;
using engb::fuzz::ConnectionBuffer;
using engb::fuzz::PieceSizes;

namespace {

constexpr std::size_t kLargestRead = 1023;

struct Outcome {
  std::vector<std::string> requests;
  bool dropped = false;
  bool operator==(const Outcome& other) const { return requests == other.requests && dropped == other.dropped; }
};

// Feeds the stream in pieces (or at once without sizes), every request
// accepted.
Outcome AcceptEverything(std::string_view stream, PieceSizes* sizes) {
  Outcome outcome;
  ConnectionBuffer buffer;
  const RequestDispatcher record = [&outcome](std::string_view request, std::size_t) {
    outcome.requests.emplace_back(request);
    return 1;
  };
  std::size_t at = 0;
  do {
    const std::size_t n = sizes != nullptr ? std::min(sizes->Next(), stream.size() - at) : stream.size();
    if (AssembleRequests(buffer, stream.substr(at, n), record) == kDropConnection) {
      outcome.dropped = true;
      break;
    }
    at += n;
  } while (at < stream.size());
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t seed = data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  ConnectionBuffer buffer;
  const RequestDispatcher dispatch = engb::fuzz::DispatchLikeServer;
  PieceSizes sizes(seed, kLargestRead);
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(sizes.Next(), stream.size() - at);
    if (AssembleRequests(buffer, stream.substr(at, n), dispatch) == kDropConnection) break;
    at += n;
  }

  PieceSizes split(seed, kLargestRead);
  FUZZ_CHECK(AcceptEverything(stream, &split) == AcceptEverything(stream, nullptr));
  return 0;
}

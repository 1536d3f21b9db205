// Gzipkit.dll's decoder: gzip (one member or several in a row) with zlib.
#include "common/outside/gzipkit.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace {

constexpr unsigned char kGzipMagic0 = 0x1f;
constexpr unsigned char kGzipMagic1 = 0x8b;
constexpr int kGzipWindow = 16 + MAX_WBITS;  // gzip wrapper only

bool MemberFollows(const z_stream& z) {
  return z.avail_in >= 2 && z.next_in[0] == kGzipMagic0 && z.next_in[1] == kGzipMagic1;
}

}  // namespace

extern "C" unsigned int __cdecl GzipDecode(const unsigned char* input, unsigned int inputLength,
                                           unsigned char* output, unsigned int outputCapacity) {
  if (input == nullptr || inputLength == 0) return 0;
  if (output == nullptr) outputCapacity = 0;

  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(input);
  z.avail_in = inputLength;

  // Bytes beyond the caller's capacity are decoded into scratch space only to
  // be counted.
  unsigned char scratch[16384];
  std::uint64_t total = 0;
  for (;;) {
    if (total < outputCapacity) {
      z.next_out = output + total;
      z.avail_out = static_cast<uInt>(outputCapacity - total);
    } else {
      z.next_out = scratch;
      z.avail_out = sizeof scratch;
    }
    const uInt room = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    total += room - z.avail_out;
    if (rc == Z_STREAM_END) {
      if (!MemberFollows(z) || inflateReset(&z) != Z_OK) break;  // trailing bytes are ignored
      continue;
    }
    // Corrupt data, or input that ends inside the stream: keep what decoded.
    if (rc != Z_OK) break;
    if (z.avail_in == 0 && z.avail_out > 0) break;
  }
  inflateEnd(&z);
  return static_cast<unsigned int>(
      total < std::numeric_limits<unsigned int>::max() ? total : std::numeric_limits<unsigned int>::max());
}

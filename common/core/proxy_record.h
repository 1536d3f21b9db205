// The machine-wide proxy configuration record: its 252-byte form in shared
// memory and the in-memory value the programs work with.
//
// Byte layout (little-endian, no padding):
//
//   offset size field
//        0    2 mode               signed; above 1: use the proxy, 3: only while reachable
//        2    2 source             signed; 1 policy, 2 browser, 3 proxy script, 4 auto-detection
//        4   80 host               narrow, NUL-terminated (at most 79 characters)
//       84    2 port               unsigned
//       86    2 proxyType          signed; libcurl's CURLOPT_PROXYTYPE numbers, -1 not set
//       88    4 authorizationType  signed; 0 no proxy authentication
//       92   80 user               reserved, always zero
//      172   80 password           reserved, always zero
//
// Proxy credentials never enter the shared record: EncodeRecord writes zeros
// into the two reserved fields whatever the caller has, and a consumer that
// needs them reads them from the policy when it uses the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engb::proxy {

namespace layout {
inline constexpr std::size_t kMode = 0;
inline constexpr std::size_t kSource = 2;
inline constexpr std::size_t kHost = 4;
inline constexpr std::size_t kHostSize = 80;
inline constexpr std::size_t kPort = 84;
inline constexpr std::size_t kProxyType = 86;
inline constexpr std::size_t kAuthorizationType = 88;
inline constexpr std::size_t kUser = 92;
inline constexpr std::size_t kUserSize = 80;
inline constexpr std::size_t kPassword = 172;
inline constexpr std::size_t kPasswordSize = 80;
inline constexpr std::size_t kRecordSize = 252;

// Each field starts where the one before it ends; the record has no gaps.
static_assert(kSource == kMode + 2, "record layout");
static_assert(kHost == kSource + 2, "record layout");
static_assert(kPort == kHost + kHostSize, "record layout");
static_assert(kProxyType == kPort + 2, "record layout");
static_assert(kAuthorizationType == kProxyType + 2, "record layout");
static_assert(kUser == kAuthorizationType + 4, "record layout");
static_assert(kPassword == kUser + kUserSize, "record layout");
static_assert(kRecordSize == kPassword + kPasswordSize, "record layout");
static_assert(kRecordSize == 252, "record layout");
}  // namespace layout

inline constexpr std::size_t kRecordSize = layout::kRecordSize;
inline constexpr std::size_t kMaxHostLength = layout::kHostSize - 1;

inline constexpr std::int16_t kModeWhileReachable = 3;
inline constexpr std::int16_t kSourcePolicy = 1;
inline constexpr std::int16_t kProxyTypeNotSet = -1;

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// The record without its reserved credential fields. A value-initialised
// record is the all-zero record (no proxy).
struct ProxyRecord {
  std::int16_t mode = 0;
  std::int16_t source = 0;
  char host[layout::kHostSize] = {};  // always NUL-terminated
  std::uint16_t port = 0;
  std::int16_t proxyType = 0;
  std::int32_t authorizationType = 0;

  // A proxy is to be used (mode above 1).
  bool InUse() const { return mode > 1; }
};

bool operator==(const ProxyRecord& a, const ProxyRecord& b);
inline bool operator!=(const ProxyRecord& a, const ProxyRecord& b) { return !(a == b); }

// The host as text (up to its terminator).
std::string_view HostText(const ProxyRecord& record);

// Sets host to the first 79 characters of text (up to a NUL in it) and
// clears the rest of the field.
void SetHost(ProxyRecord& record, std::string_view text);

// Writes all 252 bytes of the shared form: the reserved credential fields
// and everything after the host's terminator are zero.
void EncodeRecord(const ProxyRecord& record, std::uint8_t* bytes /* [kRecordSize] */);
RecordBytes EncodeRecord(const ProxyRecord& record);

// Reads the shared form. A host without a terminator in its 80 bytes is cut
// to 79 characters; the reserved fields are not read.
ProxyRecord DecodeRecord(const std::uint8_t* bytes /* [kRecordSize] */);

}  // namespace engb::proxy

/*
 * Converts between the in-memory proxy record and its shared byte form. Numbers pass through the
 * Put and Get helpers one byte at a time, low byte first, so neither the machine's byte order nor
 * the alignment of the address matters. HostText and both conversions measure the host with
 * HostLength, which keeps them inside the field even when it has no terminator.
 */
#include "common/core/proxy_record.h"

#include <cstring>

namespace engb::proxy {

namespace {

std::size_t HostLength(const char* host) {
  // The bound is tested before host[n] is read, so at most 79 bytes are examined.
  std::size_t n = 0;
  while (n < kMaxHostLength && host[n] != '\0') ++n;
  return n;
}

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (static_cast<unsigned>(at[1]) << 8));
}

std::uint32_t Get32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  // Each byte is widened before the shift, because at[3] << 24 as a plain int could run into the
  // sign bit.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

bool operator==(const ProxyRecord& a, const ProxyRecord& b) {
  // All 80 host bytes are compared, not just the text; SetHost and DecodeRecord zero the tail, so
  // equal texts from them match.
  return a.mode == b.mode && a.source == b.source && std::memcmp(a.host, b.host, sizeof a.host) == 0 &&
         a.port == b.port && a.proxyType == b.proxyType && a.authorizationType == b.authorizationType;
}

std::string_view HostText(const ProxyRecord& record) {
  return std::string_view(record.host, HostLength(record.host));
}

void SetHost(ProxyRecord& record, std::string_view text) {
  // The field is cleared before text is read, so text must not be a view into this same host.
  std::memset(record.host, 0, sizeof record.host);
  std::size_t n = 0;
  while (n < text.size() && n < kMaxHostLength && text[n] != '\0') ++n;
  std::memcpy(record.host, text.data(), n);
}

void EncodeRecord(const ProxyRecord& record, std::uint8_t* bytes) {
  std::memset(bytes, 0, kRecordSize);
  Put16(bytes + layout::kMode, static_cast<std::uint16_t>(record.mode));
  Put16(bytes + layout::kSource, static_cast<std::uint16_t>(record.source));
  std::memcpy(bytes + layout::kHost, record.host, HostLength(record.host));
  Put16(bytes + layout::kPort, record.port);
  // A type of -1 is written as FF FF, and the signed cast in DecodeRecord turns it back into -1.
  Put16(bytes + layout::kProxyType, static_cast<std::uint16_t>(record.proxyType));
  Put32(bytes + layout::kAuthorizationType, static_cast<std::uint32_t>(record.authorizationType));
  // user and password stay zero.
}

RecordBytes EncodeRecord(const ProxyRecord& record) {
  RecordBytes bytes;
  EncodeRecord(record, bytes.data());
  return bytes;
}

ProxyRecord DecodeRecord(const std::uint8_t* bytes) {
  ProxyRecord record;
  record.mode = static_cast<std::int16_t>(Get16(bytes + layout::kMode));
  record.source = static_cast<std::int16_t>(Get16(bytes + layout::kSource));
  const char* host = reinterpret_cast<const char*>(bytes + layout::kHost);
  // The new record's host starts as zeros and at most 79 bytes are copied, so the terminator is
  // already in place.
  std::memcpy(record.host, host, HostLength(host));
  record.port = Get16(bytes + layout::kPort);
  record.proxyType = static_cast<std::int16_t>(Get16(bytes + layout::kProxyType));
  record.authorizationType = static_cast<std::int32_t>(Get32(bytes + layout::kAuthorizationType));
  return record;
}

}  // namespace engb::proxy

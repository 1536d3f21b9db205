// The machine-wide proxy record as another process left it in shared
// memory: its 252 bytes are read, written back, kept in the registry and
// read again, and turned into the "set_proxy" command for Kiv.
//
// Input: the record's bytes (a shorter input is filled up with zeros); what
// follows them is the policy's proxy user name, a NUL, and its password.
//
// Checks:
//  - reading and writing the bytes gives them back, except the reserved
//    credential fields and whatever follows the host's terminator, which are
//    written as zeros, and a host without a terminator, which is cut to 79
//    characters;
//  - what is kept in the registry reads back to the same host, port and
//    type (hosts short enough to be taken back);
//  - the command text is one JSON object with exactly its members, the
//    host, port, user and password reading back as they went in.
#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/channel/core/messages.h"
#include "common/core/proxy_record.h"
#include "common/core/proxy_settings.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/json_members.h"
#include "outside/nexcrypt/core/base64.h"

#include <algorithm>
#include <cstring>

using namespace engb;

namespace {

proxy::RecordBytes ExpectedBytes(const proxy::RecordBytes& in) {
  proxy::RecordBytes out = in;
  std::fill(out.begin() + proxy::layout::kUser, out.end(), 0);
  std::uint8_t* host = out.data() + proxy::layout::kHost;
  std::size_t length = 0;
  while (length < proxy::kMaxHostLength && host[length] != 0) ++length;
  std::fill(host + length, host + proxy::layout::kHostSize, 0);
  return out;
}

void CheckRegistryRoundTrip(const proxy::ProxyRecord& record) {
  const proxy::PersistedValues values = proxy::ToPersisted(record);
  proxy::PersistedProxy stored;
  stored.host = values.host + '\0';  // a narrow string value keeps its terminator
  stored.port = values.port;
  stored.type = values.type;
  proxy::ProxyRecord restored;
  proxy::ApplyPersisted(restored, stored);
  if (stored.host->size() <= proxy::kMaxPersistedHostBytes) {
    FUZZ_CHECK(proxy::HostText(restored) == proxy::HostText(record));
  }
  FUZZ_CHECK(restored.port == record.port);
  FUZZ_CHECK(restored.proxyType == record.proxyType);
}

void CheckProxyCommand(const proxy::ProxyRecord& record, const std::string& user, const std::string& password) {
  avcontrol::ProxyTextInput input;
  input.usable = record.InUse();
  input.host = std::string(proxy::HostText(record));
  input.port = record.port;
  input.proxyType = record.proxyType;
  input.authorizationType = record.authorizationType;
  input.source = record.source;
  if (record.source == proxy::kSourcePolicy) {
    input.user = user;
    input.password = password;
  }
  const std::string text = channel::FormatCommandText("set_proxy", avcontrol::ProxyData(input));

  rapidjson::Document document;
  FUZZ_CHECK(fuzz::ParseObject(text, document));
  FUZZ_CHECK(fuzz::HasExactlyMembers(document, {"command", "data"}));
  const rapidjson::Value& data = document["data"];
  FUZZ_CHECK(fuzz::StringMember(data, "module") == std::optional<std::string>("quenvar_business"));
  if (!input.usable) {
    FUZZ_CHECK(fuzz::HasExactlyMembers(data, {"module"}));
    return;
  }
  FUZZ_CHECK(fuzz::HasExactlyMembers(data, {"module", "proxy"}));
  const rapidjson::Value& proxy = data["proxy"];
  FUZZ_CHECK(fuzz::HasExactlyMembers(proxy,
                                     {"enabled", "ip", "port", "proxyType", "AuthorizationType", "user", "password"}));
  FUZZ_CHECK(proxy["enabled"].IsTrue());
  FUZZ_CHECK(fuzz::StringMember(proxy, "ip") == input.host);
  FUZZ_CHECK(proxy["port"].IsInt() && proxy["port"].GetInt() == record.port);
  FUZZ_CHECK(proxy["proxyType"].IsInt());
  FUZZ_CHECK(proxy["AuthorizationType"].IsInt());
  FUZZ_CHECK(fuzz::StringMember(proxy, "user") == input.user);
  const auto encoded = fuzz::StringMember(proxy, "password");
  FUZZ_CHECK(encoded.has_value());
  const auto decoded = nexcrypt::Base64Decode(*encoded);
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(std::string(decoded->begin(), decoded->end()) == input.password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  proxy::RecordBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const std::string rest = size > bytes.size() ? std::string(data + bytes.size(), data + size) : std::string();
  const std::size_t nul = rest.find('\0');
  const std::string user = rest.substr(0, nul);
  const std::string password = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

  const proxy::ProxyRecord record = proxy::DecodeRecord(bytes.data());
  const proxy::RecordBytes written = proxy::EncodeRecord(record);
  FUZZ_CHECK(written == ExpectedBytes(bytes));
  FUZZ_CHECK(proxy::DecodeRecord(written.data()) == record);

  CheckRegistryRoundTrip(record);
  CheckProxyCommand(record, user, password);
  return 0;
}

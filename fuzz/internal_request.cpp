// Internal requests on the service's loopback server: the request name, the
// query with its parameters, the time key and its alphabet, and the data
// text that a parameter goes into ("renew_hx_id" with "hx_agent_id").
//
// Input: the target as it follows the request's last "/": the name, then
// "?" and the query. Its first 16 bytes are also tried as an alphabet, its
// first 8 as a time.
//
// Checks:
//  - every parameter is a piece of the query between "&"s, name and value
//    non-empty, and the last piece of that name;
//  - a command name reads back from its command without regard to case;
//  - a key that reads gives the same time when made again (without its
//    leading zeros) and is fresh for exactly the ten seconds after it;
//    every time below 16^15 makes a key that reads back, with the default
//    alphabet and with any usable one;
//  - the renewal's data text is one JSON member whose value reads back.
#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/core/internal_request.h"
#include "common/core/ascii_text.h"
#include "common/core/json_text.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/json_members.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::avcontrol;

namespace {

constexpr std::int64_t kLargestKeyTime = (std::int64_t{1} << 60) - 1;  // 15 digits

std::vector<std::string_view> Pieces(std::string_view query) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t amp = query.find('&'); amp != std::string_view::npos; amp = query.find('&', start)) {
    pieces.push_back(query.substr(start, amp - start));
    start = amp + 1;
  }
  pieces.push_back(query.substr(start));
  return pieces;
}

void CheckQuery(std::string_view query) {
  const auto parameters = ParseQuery(query);
  const std::vector<std::string_view> pieces = Pieces(query);
  for (const auto& [name, value] : parameters) {
    FUZZ_CHECK(!name.empty() && !value.empty());
    FUZZ_CHECK(name.find_first_of("&=") == std::string::npos && value.find('&') == std::string::npos);
    std::string_view last;
    for (const std::string_view piece : pieces) {
      if (piece.substr(0, piece.find('=')) == name && piece.size() > name.size() + 1) last = piece;
    }
    FUZZ_CHECK(last == name + "=" + value);
  }
  const auto agent = parameters.find("hx_agent_id");
  if (agent == parameters.end()) return;
  const auto data = RenewAgentIdData(agent->second);
  FUZZ_CHECK(data.has_value() == (std::strlen("\"hx_agent_id\": \"\"") + JsonEscape(agent->second).size() <= 1023));
  if (!data) return;
  rapidjson::Document document;
  FUZZ_CHECK(fuzz::ParseObject("{" + *data + "}", document));
  FUZZ_CHECK(fuzz::HasExactlyMembers(document, {"hx_agent_id"}));
  FUZZ_CHECK(fuzz::StringMember(document, "hx_agent_id") == agent->second);
}

void CheckKeyRoundTrip(std::int64_t time, std::string_view alphabet) {
  if (time < 0 || time > kLargestKeyTime) return;
  const std::string key = MakeKey(time, alphabet);
  FUZZ_CHECK(ReadKey(key, alphabet) == std::optional<std::int64_t>(time));
  FUZZ_CHECK(KeyIsFresh(key, time, alphabet) && KeyIsFresh(key, time + kKeyLifetimeSeconds, alphabet));
  FUZZ_CHECK(!KeyIsFresh(key, time - 1, alphabet) && !KeyIsFresh(key, time + kKeyLifetimeSeconds + 1, alphabet));
}

void CheckKey(std::string_view key, std::string_view alphabet) {
  const auto time = ReadKey(key, alphabet);
  if (!time) return;
  std::string_view canonical = key.substr(std::min(key.find_first_not_of(alphabet[0]), key.size() - 1));
  FUZZ_CHECK(MakeKey(*time, alphabet) == canonical);
  CheckKeyRoundTrip(*time, alphabet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const std::size_t question = target.find('?');
  const std::string_view name = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  const InternalCommand command = InternalCommandOf(name);
  if (command != InternalCommand::Unknown) FUZZ_CHECK(EqualsNoCase(PlainCommandName(command), name));
  CheckQuery(query);

  const auto parameters = ParseQuery(query);
  const auto key = parameters.find("key");
  const std::string alphabet = KeyAlphabet(target.substr(0, 16));
  FUZZ_CHECK(alphabet.size() == 16 && std::set<char>(alphabet.begin(), alphabet.end()).size() == 16);
  if (key != parameters.end()) {
    CheckKey(key->second, kDefaultKeyAlphabet);
    CheckKey(key->second, alphabet);
  }
  if (size >= 8) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | data[i];
    const auto time = static_cast<std::int64_t>(bits & kLargestKeyTime);
    CheckKeyRoundTrip(time, kDefaultKeyAlphabet);
    CheckKeyRoundTrip(time, alphabet);
  }
  return 0;
}

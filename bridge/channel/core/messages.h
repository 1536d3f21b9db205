// The texts exchanged with Kiv: the login body and reply, the envelope that
// carries every encrypted message, the plain command object and the events
// it can carry.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engb::channel {

// --- Login ("/auth") ---------------------------------------------------------

struct AuthBody {
  std::optional<std::string> op;          // "login", "logout"; absent when missing or not a string
  std::string pubkey;                     // empty when absent or not a string
  std::optional<std::int32_t> kivPort;    // when present as an integer within 32 bits
};
// Nothing when the text is not a JSON object.
std::optional<AuthBody> ParseAuthBody(std::string_view text);

inline constexpr std::size_t kLoginReplyLimit = 511;
// {"success": true,"pubkey": "<key>","hx_agent_id": "<id>"}, the identifier
// escaped as a JSON string (the library's key needs no escaping); nothing
// when it would be longer than 511 characters.
std::optional<std::string> FormatLoginReply(const std::string& publicKey, const std::string& agentId);

// --- Envelope --------------------------------------------------------------

struct Envelope {
  std::string verify;
  std::string payload;
};
enum class EnvelopeError { None, NotAnObject, MissingMembers };
// Both members must be strings.
EnvelopeError ParseEnvelope(std::string_view text, Envelope* envelope);
// {"verify": "<verify>","payload": "<payload>"} (the library's texts need no escaping).
std::string FormatEnvelope(const std::string& verify, const std::string& payload);

// --- Plain command ---------------------------------------------------------

enum class CommandError { None, NotAnObject, NoCommand };
// The command name; the text must be an object with a string "command".
CommandError ParseCommandName(std::string_view text, std::string* name);

// The member name of the "data" object of a command text, which is parsed
// into document; null when the text is no object, or has no "data" object or
// no such member.
const rapidjson::Value* DataMember(std::string_view commandText, rapidjson::Document* document, const char* name);

// {"command": "<name>","data": {<data>}}; data holds the members of "data".
std::string FormatCommandText(const std::string& name, const std::string& data);

// The command text as it may be logged: the value of a "password" member
// left out.
std::string WithoutPassword(std::string_view commandText);

// --- Events ----------------------------------------------------------------

enum EventKind : int {
  kEventNone = 0,
  kEventShieldChange = 1,
  kEventThreatDetected = 2,
  kEventScanStarted = 3,
  kEventScanFinished = 4,
  kEventUpdateStarted = 5,
  kEventUpdateFinished = 6,
  kEventRestartShutdownRequest = 7,
  kEventComponentsChangeCompleted = 8,
  kEventLastUpdateTime = 9,
  kEventVpsUpdated = 10,
};
// The kind from the first of the known members of "data"."event", in the
// order threat, shield, scan started, scan finished, update started, update
// finished, restart, components, last update time, definitions updated.
int GetEventKind(std::string_view commandText);
// "data"."event" written back as compact JSON; nothing without it, or when
// the command nests deeper than kMaxEventTextDepth (no event of Kiv's does).
inline constexpr std::size_t kMaxEventTextDepth = 64;
std::optional<std::string> GetEventText(std::string_view commandText);

// The reported feature states, by feature name.
using FeatureStates = std::map<std::string, bool>;
// Updates states from the "shield_change" value of "data"."event" (an array,
// or an object with a "values" array) of elements {"feature": <string>,
// "enabled": <bool>}; other elements are skipped. False without that value.
bool UpdateFeatureStates(std::string_view commandText, FeatureStates* states);

}  // namespace engb::channel

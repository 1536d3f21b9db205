// Kiv's answers to the service's commands, as the outgoing client hands them
// on after opening the envelope: the protection-feature states of
// "get_policy_status" and the mirror host of "get_mirror" (read by plain
// text search); and the mirror's trip through Kiv, from the "set_mirror"
// command to the "get_mirror" answer.
//
// Input: one reply text, also taken as the mirror host.
//
// Checks:
//  - the feature states follow the reply's rules ("alc_shl_behave" as
//    "alc_shl_ident"), and nothing the policy enables counts as disabled
//    when it is reported as the policy has it;
//  - a mirror host holds no quote and is what follows the reply's first
//    "host":" marker;
//  - the "set_mirror" command is one JSON object with exactly its members,
//    the host reading back as it went in, refused only beyond 511
//    characters; and a host written back by Kiv (compact JSON) reads back
//    unchanged when the writer needs no escape for it.
#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/core/engine_alerts.h"
#include "bridge/avcontrol/core/mirror_reply.h"
#include "bridge/channel/core/messages.h"
#include "common/core/json_text.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/json_members.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

using namespace engb;
using namespace engb::avcontrol;

namespace {

void CheckPolicyStatus(const std::string& reply) {
  const auto states = ParsePolicyStatus(reply);
  if (!states) return;
  const auto ident = states->find("alc_shl_ident");
  const auto behave = states->find("alc_shl_behave");
  if (ident != states->end()) FUZZ_CHECK(behave != states->end() && behave->second == ident->second);
  FUZZ_CHECK(DisabledFeatures(*states, *states).empty());
}

void CheckMirrorHost(const std::string& reply) {
  static constexpr std::string_view kMarker = "\"host\":\"";
  const std::string host = MirrorHostOf(reply);
  FUZZ_CHECK(host.find('"') == std::string::npos);
  if (host.empty()) return;
  const std::size_t at = reply.find(kMarker);
  FUZZ_CHECK(at != std::string::npos && reply.compare(at + kMarker.size(), host.size() + 1, host + "\"") == 0);
}

// Kiv's "get_mirror" answer for the mirror it was given, written compactly.
std::string MirrorReply(const rapidjson::Value& mirror) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("success");
  writer.Bool(true);
  writer.Key("data");
  writer.StartObject();
  writer.Key("module");
  writer.String("quenvar_business");
  writer.Key("mirror");
  mirror.Accept(writer);
  writer.EndObject();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void CheckMirrorTrip(const std::string& host) {
  const auto data = SetMirrorData(host);
  const std::size_t length = SetMirrorData("")->size() + JsonEscape(host).size();
  FUZZ_CHECK(data.has_value() == (length <= 511));
  if (!data) return;
  rapidjson::Document command;
  FUZZ_CHECK(fuzz::ParseObject(channel::FormatCommandText("set_mirror", *data), command));
  FUZZ_CHECK(fuzz::HasExactlyMembers(command, {"command", "data"}));
  const rapidjson::Value& members = command["data"];
  FUZZ_CHECK(fuzz::HasExactlyMembers(members, {"module", "mirror"}));
  const rapidjson::Value& mirror = members["mirror"];
  FUZZ_CHECK(fuzz::HasExactlyMembers(mirror, {"enabled", "allow_fallback", "values"}));
  FUZZ_CHECK(mirror["values"].IsArray() && mirror["values"].Size() == 1);
  const rapidjson::Value& value = mirror["values"][0];
  FUZZ_CHECK(fuzz::HasExactlyMembers(value, {"host", "port"}));
  FUZZ_CHECK(fuzz::StringMember(value, "host") == host);
  FUZZ_CHECK(value["port"].IsInt() && value["port"].GetInt() == kMirrorPort);
  if (fuzz::WrittenAsIs(host)) FUZZ_CHECK(MirrorHostOf(MirrorReply(mirror)) == host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  CheckPolicyStatus(reply);
  CheckMirrorHost(reply);
  CheckMirrorTrip(reply);
  return 0;
}

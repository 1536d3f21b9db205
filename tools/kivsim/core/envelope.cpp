/*
 * Converts an Envelope to JSON text and back, using the same two member names in both directions.
 * The texts are carried as they are; nothing here encrypts, decrypts or verifies.
 */
#include "tools/kivsim/core/envelope.h"

#include "tools/kivsim/core/wire_texts.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

std::string EnvelopeText(const Envelope& envelope) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key(kMemberVerify);
  writer.String(envelope.verify.data(), static_cast<rapidjson::SizeType>(envelope.verify.size()));
  writer.Key(kMemberPayload);
  writer.String(envelope.payload.data(), static_cast<rapidjson::SizeType>(envelope.payload.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<Envelope> ParseEnvelope(std::string_view text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto verify = document.FindMember(kMemberVerify);
  const auto payload = document.FindMember(kMemberPayload);
  // Each end test must precede the use of its iterator. Empty strings are accepted and additional
  // members ignored.
  if (verify == document.MemberEnd() || !verify->value.IsString() || payload == document.MemberEnd() ||
      !payload->value.IsString()) {
    return std::nullopt;
  }
  // The strings are copied because the document that owns the parsed text is destroyed on return.
  return Envelope{std::string(verify->value.GetString(), verify->value.GetStringLength()),
                  std::string(payload->value.GetString(), payload->value.GetStringLength())};
}

}  // namespace engb::kivsim

// Kiv's login body and the secured envelopes of both directions, through a
// real session of the crypto library's core: X25519 key agreement between a
// service side and a Kiv side, AES-256-GCM sealing, the envelope texts the
// service and kivsim write and read.
//
// Input: one text, taken in turn as
//  - the body of a login request ("/auth"), and as the device id that the
//    login reply carries;
//  - an envelope that arrives at "/secured";
//  - a plain text sealed by one side and opened by the other, in both
//    directions.
//
// Checks:
//  - a login reply is one JSON object with exactly "success" (true),
//    "pubkey" and "hx_agent_id", the key and the device id reading back as
//    they went in, also through kivsim's reader; it is refused only when its
//    escaped form would pass the reply's length limit;
//  - a peer key is accepted only as canonical Base64 of 32 bytes;
//  - the service's and kivsim's envelope readers agree on every text;
//  - sealing, the envelope and opening give the text back (a text with a
//    NUL cannot be handed on and fails to open); a payload or verification
//    text with one character changed never opens.
#include "bridge/channel/core/messages.h"
#include "common/core/json_text.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/json_members.h"
#include "outside/nexcrypt/core/base64.h"
#include "outside/nexcrypt/core/session.h"
#include "tools/kivsim/core/auth_texts.h"
#include "tools/kivsim/core/envelope.h"

#include <memory>
#include <string>

using namespace engb;

namespace {

nexcrypt::RawKey FixedKey(int factor, int offset) {
  nexcrypt::RawKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * factor + offset);
  return key;
}

// The service's and Kiv's private keys are fixed, so a seed can carry Kiv's
// public key text and every input runs the same way each time.
const nexcrypt::RawKey kServiceKey = FixedKey(7, 1);
const nexcrypt::RawKey kKivKey = FixedKey(13, 5);

struct Peers {
  std::unique_ptr<nexcrypt::Session> service = nexcrypt::Session::WithPrivateKey(kServiceKey);
  std::unique_ptr<nexcrypt::Session> kiv = nexcrypt::Session::WithPrivateKey(kKivKey);
  Peers() {
    FUZZ_CHECK(service && kiv);
    FUZZ_CHECK(service->UsePeerPublicKey(kiv->PublicKeyText()) && kiv->UsePeerPublicKey(service->PublicKeyText()));
  }
};

const Peers& LoggedIn() {
  static const Peers peers;
  return peers;
}

// A nonce of the input's own, so that runs repeat exactly.
nexcrypt::Nonce NonceOf(std::string_view text, std::uint8_t direction) {
  std::uint64_t hash = 1469598103934665603ull ^ direction;
  for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  nexcrypt::Nonce nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(hash >> (8 * (i % 8)) ^ i);
  return nonce;
}

void CheckLoginReply(const std::string& publicKey, const std::string& deviceId) {
  const auto reply = channel::FormatLoginReply(publicKey, deviceId);
  const std::size_t escapedLength = std::string("{\"success\": true,\"pubkey\": \"\",\"hx_agent_id\": \"\"}").size() +
                                    publicKey.size() + JsonEscape(deviceId).size();
  FUZZ_CHECK(reply.has_value() == (escapedLength <= channel::kLoginReplyLimit));
  if (!reply) return;
  rapidjson::Document document;
  FUZZ_CHECK(fuzz::ParseObject(*reply, document));
  FUZZ_CHECK(fuzz::HasExactlyMembers(document, {"success", "pubkey", "hx_agent_id"}));
  FUZZ_CHECK(document["success"].IsTrue());
  FUZZ_CHECK(fuzz::StringMember(document, "pubkey") == publicKey);
  FUZZ_CHECK(fuzz::StringMember(document, "hx_agent_id") == deviceId);
  const auto read = kivsim::ParseLoginReply(*reply, nullptr);
  FUZZ_CHECK(read && read->publicKey == publicKey && read->agentId == deviceId);
}

void CheckLogin(const std::string& text) {
  const auto body = channel::ParseAuthBody(text);
  CheckLoginReply(LoggedIn().service->PublicKeyText(), text);
  if (!body || body->op != std::optional<std::string>("login")) return;
  const auto fresh = nexcrypt::Session::WithPrivateKey(kServiceKey);
  if (fresh->UsePeerPublicKey(body->pubkey)) {
    const auto raw = nexcrypt::Base64Decode(body->pubkey);
    FUZZ_CHECK(raw && raw->size() == nexcrypt::kKeyBytes);
    std::string encoded;
    FUZZ_CHECK(nexcrypt::Base64Encode(raw->data(), raw->size(), encoded) && encoded == body->pubkey);
  }
}

// An envelope from outside: both readers agree; one that opens is a command
// text for the dispatch.
void CheckInboundEnvelope(const std::string& text) {
  channel::Envelope envelope;
  const bool parsed = channel::ParseEnvelope(text, &envelope) == channel::EnvelopeError::None;
  const auto peer = kivsim::ParseEnvelope(text);
  FUZZ_CHECK(parsed == peer.has_value());
  if (!parsed) return;
  FUZZ_CHECK(envelope.verify == peer->verify && envelope.payload == peer->payload);
  std::string plain;
  if (LoggedIn().service->Decrypt(envelope.payload, envelope.verify, plain)) {
    std::string name;
    channel::ParseCommandName(plain, &name);
  }
}

// One character of a Base64 text replaced by another of the alphabet.
std::string Changed(std::string text, std::size_t at) {
  at %= text.size();
  text[at] = text[at] == 'A' ? 'B' : 'A';
  return text;
}

void CheckRoundTrips(const std::string& text) {
  const Peers& peers = LoggedIn();
  const bool openable = text.find('\0') == std::string::npos;

  // Kiv to the service: kivsim writes the envelope, the service reads it.
  nexcrypt::SealedText sealed;
  FUZZ_CHECK(peers.kiv->EncryptWithNonce(text, NonceOf(text, 1), sealed));
  channel::Envelope envelope;
  FUZZ_CHECK(channel::ParseEnvelope(kivsim::EnvelopeText({sealed.verification, sealed.payload}), &envelope) ==
             channel::EnvelopeError::None);
  std::string plain;
  FUZZ_CHECK(peers.service->Decrypt(envelope.payload, envelope.verify, plain) == openable);
  if (openable) FUZZ_CHECK(plain == text);
  const std::size_t at = text.size();
  FUZZ_CHECK(!peers.service->Decrypt(Changed(envelope.payload, at), envelope.verify, plain));
  FUZZ_CHECK(!peers.service->Decrypt(envelope.payload, Changed(envelope.verify, at), plain));

  // The service to Kiv: the service writes the envelope, kivsim reads it.
  FUZZ_CHECK(peers.service->EncryptWithNonce(text, NonceOf(text, 2), sealed));
  const auto peer = kivsim::ParseEnvelope(channel::FormatEnvelope(sealed.verification, sealed.payload));
  FUZZ_CHECK(peer.has_value());
  FUZZ_CHECK(peers.kiv->Decrypt(peer->payload, peer->verify, plain) == openable);
  if (openable) FUZZ_CHECK(plain == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckLogin(text);
  CheckInboundEnvelope(text);
  CheckRoundTrips(text);
  return 0;
}

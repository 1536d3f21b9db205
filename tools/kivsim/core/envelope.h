// The envelope that carries every encrypted message in both directions: a
// JSON object with the crypto library's verification text ("verify") and
// encrypted text ("payload"), both strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

struct Envelope {
  std::string verify;
  std::string payload;
};

// {"verify":"...","payload":"..."} with both texts JSON-escaped.
std::string EnvelopeText(const Envelope& envelope);

// The two texts of an envelope; nothing unless the text is a JSON object
// with string members "verify" and "payload".
std::optional<Envelope> ParseEnvelope(std::string_view text);

}  // namespace engb::kivsim

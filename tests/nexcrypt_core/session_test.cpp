/*
 * Drives Session from both ends: against the reference Peer, to pin the exact bytes, and against a
 * second Session, for round trips and refusals. A session must accept a peer's public key text
 * before it can encrypt or decrypt, and Pair does that exchange for two sessions at once.
 * Encryption fills a SealedText whose two Base64 texts, payload and verification, go together into
 * the other side's Decrypt. Several failure checks preload the output string with a marker word,
 * because a refused message must leave the caller's string as it was.
 */
#include "outside/nexcrypt/core/session.h"

#include "outside/nexcrypt/core/base64.h"
#include "tests/nexcrypt_core/reference_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nexcrypt {
namespace {

using reference::FromHex;

// RFC 7748, section 6.1.
const char kAlicePrivate[] = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
// 32 bytes take 43 Base64 characters and one '=', 44 in all; the refusal list further down is
// built on that shape.
const char kAlicePublicText[] = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";
const char kBobPrivate[] = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
const char kBobPublicText[] = "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=";
const char kSharedSecret[] = "4a5a2c0d4eaf78d3bb62920725a17ba97daac1fa1ee86fda5540968d09d91c47";

// Copies without a length check, so the hex text must not decode to more bytes than RawKey holds;
// a shorter one would leave zeros at the end.
RawKey Raw(const char* hex) {
  const auto bytes = FromHex(hex);
  RawKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Counts up from 0xA0, so a 12-byte nonce runs from A0 to AB and a swapped or shifted byte shows
// in the comparison.
Nonce FixedNonce() {
  Nonce nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
  return nonce;
}

// Two sessions that accepted each other's keys.
struct Pair {
  // Both sessions exist before the constructor body runs, so the body can exchange keys. It uses
  // EXPECT because the ASSERT macros return from the function, which a constructor does not allow.
  std::unique_ptr<Session> a = Session::Create();
  std::unique_ptr<Session> b = Session::Create();
  Pair() {
    EXPECT_TRUE(a && b);
    EXPECT_TRUE(a->UsePeerPublicKey(b->PublicKeyText()));
    EXPECT_TRUE(b->UsePeerPublicKey(a->PublicKeyText()));
  }
};

TEST(SessionWireFormat, MatchesAnIndependentImplementationOnFixedKeysAndNonce) {
  // Fixed private keys and a fixed nonce leave nothing random, so the two implementations can be
  // compared text for text.
  auto alice = Session::WithPrivateKey(Raw(kAlicePrivate));
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->PublicKeyText(), kAlicePublicText);

  reference::Peer bob(FromHex(kBobPrivate));
  ASSERT_EQ(bob.PublicKeyText(), kBobPublicText);
  // The hex is the decoded form of kAlicePublicText. Checking the reference against the known
  // secret first means that a later mismatch points at Session.
  ASSERT_EQ(bob.SharedSecret(FromHex("85246a0b99c34da2b6b585877100b65115e365d9c514649fc1ad2a7dc19a9c0b")),
            FromHex(kSharedSecret))
      << "the reference itself follows RFC 7748";
  // Both sides need the other's key before anything is sealed, since each derives its session key
  // from it.
  ASSERT_TRUE(bob.UsePeer(alice->PublicKeyText()));
  ASSERT_TRUE(alice->UsePeerPublicKey(kBobPublicText));

  // The two escaped bytes are one non-ASCII character in UTF-8, so the text is longer in bytes
  // than in characters.
  const std::string plain = "{\"command\": \"event\", \"data\": {\"text\": \"\xC3\xA4\"}}";
  const auto nonce = FixedNonce();
  SealedText sealed;
  ASSERT_TRUE(alice->EncryptWithNonce(plain, nonce, sealed));
  const auto expected = bob.Seal(plain, reference::Bytes(nonce.begin(), nonce.end()));
  EXPECT_EQ(sealed.payload, expected.payload);
  EXPECT_EQ(sealed.verification, expected.verification);
  // 16 bytes make six groups of up to three, and six groups of four characters give 24.
  EXPECT_EQ(sealed.verification.size(), 24u) << "Base64 of 16 bytes";
  // 12 nonce bytes are exactly four Base64 groups, so the first 16 characters hold the nonce and
  // no bit of the ciphertext.
  EXPECT_EQ(sealed.payload.substr(0, 16), reference::Base64(reference::Bytes(nonce.begin(), nonce.end())))
      << "the payload starts with the nonce";

  // Both directions open what the other side sealed.
  EXPECT_EQ(bob.Open(sealed.payload, sealed.verification), plain);
  const auto fromBob = bob.Seal("reply", FromHex("000102030405060708090a0b"));
  std::string opened;
  // Decrypt gets no nonce argument; it has to take the one at the front of the payload.
  ASSERT_TRUE(alice->Decrypt(fromBob.payload, fromBob.verification, opened));
  EXPECT_EQ(opened, "reply");
}

TEST(SessionRoundTrip, EitherSideOpensWhatTheOtherSealed) {
  Pair pair;
  // The empty text is a valid message: Decrypt must return true and replace the marker with an
  // empty string, which differs from a refusal.
  const std::string texts[] = {"", "x", "{\"success\": true}", std::string(100000, 'q'), "\xE2\x82\xAC multi-byte"};
  for (const auto& text : texts) {
    SealedText sealed;
    std::string plain = "untouched";
    ASSERT_TRUE(pair.a->Encrypt(text, sealed));
    ASSERT_TRUE(pair.b->Decrypt(sealed.payload, sealed.verification, plain));
    EXPECT_EQ(plain, text);
    ASSERT_TRUE(pair.b->Encrypt(text, sealed));
    ASSERT_TRUE(pair.a->Decrypt(sealed.payload, sealed.verification, plain));
    EXPECT_EQ(plain, text);
  }
}

TEST(SessionRoundTrip, EveryMessageGetsAFreshNonce) {
  Pair pair;
  SealedText first, second;
  ASSERT_TRUE(pair.a->Encrypt("same text", first));
  ASSERT_TRUE(pair.a->Encrypt("same text", second));
  // The first 16 characters are the encoded nonce, so this compares nonces and not ciphertexts.
  EXPECT_NE(first.payload.substr(0, 16), second.payload.substr(0, 16));
  EXPECT_NE(first.verification, second.verification);
}

TEST(SessionPeerKey, RefusesWhatIsNotThe32ByteKeyOfAUsefulPoint) {
  const std::string low_order[] = {
      // Points of small order and their non-canonical spellings: the shared
      // secret with any private key is all zero.
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
      "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  // 31, 32 and 33 bytes all encode to 44 characters, so the text length alone cannot tell a good
  // key from a bad one. In the stray-bits entry the final '8' became '9', which changes only bits
  // that carry no data: a lenient decoder would read the same key from both spellings.
  std::vector<std::string> refused = {
      "",
      "not base64 at all",
      reference::Base64(reference::Bytes(31, 7)),
      reference::Base64(reference::Bytes(33, 7)),
      reference::Base64(reference::Bytes(64, 7)),
      std::string(kBobPublicText).substr(0, 43),      // padding missing
      std::string(kBobPublicText) + "\n",             // line break
      "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK09=",  // stray bits in the last character
      "3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx_FG-IK08=",  // URL-safe alphabet
  };
  for (const auto& hex : low_order) refused.push_back(reference::Base64(FromHex(hex)));

  // One session meets the whole list, so a refusal that left something behind would show in
  // HasPeer or in the good key at the end.
  auto session = Session::Create();
  ASSERT_TRUE(session);
  for (const auto& text : refused) {
    EXPECT_FALSE(session->UsePeerPublicKey(text)) << testing::PrintToString(text);
    EXPECT_FALSE(session->HasPeer());
  }
  EXPECT_TRUE(session->UsePeerPublicKey(kBobPublicText));
}

TEST(SessionPeerKey, ARefusedKeyLeavesTheAcceptedOneInForce) {
  Pair pair;
  // 32 zero bytes have the right length, so it is the point that gets refused. The other session
  // still holds the first key, and its successful Decrypt shows that the sender's session key did
  // not change.
  EXPECT_FALSE(pair.a->UsePeerPublicKey(reference::Base64(reference::Bytes(32, 0))));
  SealedText sealed;
  std::string plain;
  ASSERT_TRUE(pair.a->Encrypt("still works", sealed));
  ASSERT_TRUE(pair.b->Decrypt(sealed.payload, sealed.verification, plain));
  EXPECT_EQ(plain, "still works");
}

TEST(SessionPeerKey, NothingIsSealedOrOpenedBeforeAPeerKeyWasAccepted) {
  auto lonely = Session::Create();
  Pair pair;
  SealedText sealed;
  // The message is genuine, so the refusal below comes from the missing peer key and not from bad
  // input.
  ASSERT_TRUE(pair.a->Encrypt("hello", sealed));
  std::string plain = "untouched";
  SealedText none;
  EXPECT_FALSE(lonely->Encrypt("hello", none));
  EXPECT_FALSE(lonely->Decrypt(sealed.payload, sealed.verification, plain));
  EXPECT_EQ(plain, "untouched");
}

// Flips one bit of the decoded bytes of a Base64 text.
std::string FlipBit(const std::string& text, std::size_t byte) {
  // The text must be valid Base64, since the decoded result is used unchecked, and at() throws if
  // the index is past the end. Encoding again gives well-formed text, so a refusal is due to the
  // changed bit and not to the spelling.
  auto bytes = *Base64Decode(text);
  bytes.at(byte) ^= 0x01;
  return reference::Base64(reference::Bytes(bytes.begin(), bytes.end()));
}

TEST(SessionDecrypt, RefusesEveryTamperedOrMalformedMessage) {
  Pair pair;
  SealedText sealed, other;
  ASSERT_TRUE(pair.a->Encrypt("{\"command\": \"get_policy_status\"}", sealed));
  ASSERT_TRUE(pair.a->Encrypt("{\"command\": \"get_update_info\"}", other));
  const std::string& p = sealed.payload;
  const std::string& v = sealed.verification;
  const auto tagBytes = *Base64Decode(v);
  // Payload bytes 0 to 11 are the nonce, so flipping byte 0 hits the nonce and byte 20 hits the
  // ninth ciphertext byte. Byte 15 is the last of the tag.
  const struct {
    const char* what;
    std::string payload;
    std::string verification;
  } cases[] = {
      {"nonce bit", FlipBit(p, 0), v},
      {"ciphertext bit", FlipBit(p, 20), v},
      {"tag bit", p, FlipBit(v, 15)},
      {"tag of another message", p, other.verification},
      {"payload of another message", other.payload, v},
      {"payload and tag swapped", v, p},
      {"tag cut to 15 bytes", p, reference::Base64(reference::Bytes(tagBytes.begin(), tagBytes.end() - 1))},
      {"tag grown to 17 bytes", p, reference::Base64([&] {
         reference::Bytes b(tagBytes.begin(), tagBytes.end());
         b.push_back(0);
         return b;
       }())},
      {"payload shorter than a nonce", reference::Base64(reference::Bytes(11, 1)), v},
      {"ciphertext cut", reference::Base64([&] {
         auto b = *Base64Decode(p);
         return reference::Bytes(b.begin(), b.end() - 1);
       }()),
       v},
      {"payload not Base64", p.substr(0, p.size() - 1) + "*", v},
      {"payload with line break", p + "\n", v},
      {"tag not Base64", p, v.substr(0, v.size() - 2) + "?="},
      {"empty payload", "", v},
      {"empty tag", p, ""},
  };
  for (const auto& c : cases) {
    std::string plain = "untouched";
    EXPECT_FALSE(pair.b->Decrypt(c.payload, c.verification, plain)) << c.what;
    EXPECT_EQ(plain, "untouched") << c.what;
  }
  // The control case: the same receiver opens the original after all the refusals, so each refusal
  // came from the change made to the message.
  std::string plain;
  EXPECT_TRUE(pair.b->Decrypt(p, v, plain)) << "the untouched message still opens";
}

TEST(SessionDecrypt, AThirdPartyCannotOpenAMessage) {
  Pair pair;
  auto eve = Session::Create();
  // This third session knows the sender's public key, but the sender sealed for another peer, so
  // the two derive different session keys.
  ASSERT_TRUE(eve->UsePeerPublicKey(pair.a->PublicKeyText()));
  SealedText sealed;
  ASSERT_TRUE(pair.a->Encrypt("secret", sealed));
  std::string plain;
  EXPECT_FALSE(eve->Decrypt(sealed.payload, sealed.verification, plain));
}

TEST(SessionDecrypt, RefusesATextWithANulCharacter) {
  auto session = Session::Create();
  reference::Peer peer;
  ASSERT_TRUE(peer.UsePeer(session->PublicKeyText()));
  ASSERT_TRUE(session->UsePeerPublicKey(peer.PublicKeyText()));
  // The explicit length 5 keeps the NUL and what follows it. The reference seals the text with a
  // valid tag, so the refusal is about the content.
  const auto sealed = peer.Seal(std::string("ab\0cd", 5), FromHex("0a0b0c0d0e0f101112131415"));
  std::string plain = "untouched";
  EXPECT_FALSE(session->Decrypt(sealed.payload, sealed.verification, plain));
  EXPECT_EQ(plain, "untouched");
}

}  // namespace
}  // namespace nexcrypt

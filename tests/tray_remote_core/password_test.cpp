#include "tray/remote/core/password_cipher.h"

#include "tests/tray_remote_core/descriptor_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::remote {
namespace {

using engb::test::Base64;
using engb::test::EncryptPassword;
using engb::test::Unbase64;

std::string Bytes(const CipherKey& k, bool key) {
  return key ? std::string(k.key.begin(), k.key.end()) : std::string(k.iv.begin(), k.iv.end());
}

TEST(PasswordCipher, KeyAndIvAreTheTwoPartsCutOrFilledWithZeros) {
  const struct {
    const char* first;
    const char* second;
    const char* key;
    const char* iv;
  } cases[] = {
      // Five and three characters: both parts, then sixteen fillers; the IV
      // is exactly the second part followed by the first.
      {"88421", "k7Q", "88421k7Q0000000000000000", "k7Q88421"},
      {"8842", "k7Qe2Lm9", "8842k7Qe2Lm9000000000000", "k7Qe2Lm9"},
      {"1", "2", "120000000000000000000000", "21000000"},
      {"abcdefghijklmnopqrstuvwxyz", "Z", "abcdefghijklmnopqrstuvwx", "Zabcdefg"},
      {"12345678901234567890", "ABCDEFGHIJ", "12345678901234567890ABCD", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    CipherKey k;
    BuildCipherKey(c.first, c.second, k);
    EXPECT_EQ(Bytes(k, true), c.key) << c.first << " " << c.second;
    EXPECT_EQ(Bytes(k, false), c.iv) << c.first << " " << c.second;
  }
}

TEST(PasswordCipher, DecryptsWhatTheDescriptorMakerEncrypted) {
  // Made with the openssl command line: enc -des-ede3-cbc, key
  // "88421k7Q0000000000000000", IV "k7Q88421", Base64 on one line.
  const struct {
    const char* field5;
    const char* password;
  } known[] = {
      {"dJ6iptqCawajr2cZ+FIWPg==", "S3cret-Pa55"},
      {"BiH+FanC6B/z8um4SzBZTtLR2wOkfkVfMERjtkTlBJMA6mefcxWchhmMdPebs6nVGdZs+8h+yFA=",
       "a longer password: \"quoted\" \\ and more than two blocks"},
  };
  for (const auto& k : known) {
    SecretText password;
    ASSERT_TRUE(DecryptPassword(SessionDescriptor(std::string("S|Jane|88421|k7Q|apiuser|") + k.field5 + "|1"),
                                password));
    EXPECT_EQ(password.View(), k.password);
  }

  // Eight-byte multiples get a whole block of padding; a one-byte password
  // and one of exactly a block both come back.
  for (const std::string pw : {"x", "12345678", "pässwörd-ütf8", "0123456789abcdef0123"}) {
    const std::string field5 = EncryptPassword(pw, "8842k7Qe2Lm9000000000000", "k7Qe2Lm9");
    SecretText password;
    ASSERT_TRUE(DecryptPassword(SessionDescriptor("S|Jane Doe|8842|k7Qe2Lm9|apiuser|" + field5), password)) << pw;
    EXPECT_EQ(password.View(), pw);
  }
}

TEST(PasswordCipher, FailsWithoutAPasswordOrWithTheWrongKey) {
  const std::string good = "dJ6iptqCawajr2cZ+FIWPg==";
  const std::string descriptors[] = {
      "S|Jane|88421|k7R|apiuser|" + good,  // another key part: bad padding
      "S|Jane|88421|k7Q|apiuser",          // no field 5
      "S|Jane|88421",                      // no field 3
      "S|Jane|88421|k7Q|apiuser|not base64!",
      "S|Jane|88421|k7Q|apiuser|====",
      "S|Jane|88421|k7Q|apiuser|" + good.substr(0, 12),  // not a whole block
  };
  for (const auto& d : descriptors) {
    SecretText password(16);
    ASSERT_TRUE(password.Append("left over"));
    EXPECT_FALSE(DecryptPassword(SessionDescriptor(d), password)) << d;
    EXPECT_TRUE(password.empty()) << d;
  }
}

TEST(PasswordCipher, OnlyTheFirst256DecodedBytesAreDecrypted) {
  // 250 characters encrypt to exactly 256 bytes; eight more bytes after them
  // are not part of the ciphertext that is used.
  const std::string pw(250, 'p');
  const std::string cipher = Unbase64(EncryptPassword(pw, "88421k7Q0000000000000000", "k7Q88421"));
  ASSERT_EQ(cipher.size(), 256u);
  SecretText password;
  ASSERT_TRUE(DecryptPassword(SessionDescriptor("S|J|88421|k7Q|u|" + Base64(cipher + "trailing")), password));
  EXPECT_EQ(password.View(), pw);
}

TEST(PasswordCipher, APasswordEndsAtItsFirstNul) {
  const std::string pw("before\0after", 12);
  SecretText password;
  ASSERT_TRUE(DecryptPassword(
      SessionDescriptor("S|J|88421|k7Q|u|" + EncryptPassword(pw, "88421k7Q0000000000000000", "k7Q88421")), password));
  EXPECT_EQ(password.View(), "before");
}

TEST(SecretText, KeepsItsBufferAndWipesIt) {
  SecretText secret(8);
  const char* buffer = secret.Room();
  secret.Truncate(0);
  EXPECT_TRUE(secret.Append("12345"));
  EXPECT_FALSE(secret.Append("6789")) << "beyond the capacity";
  EXPECT_EQ(secret.View(), "12345");
  EXPECT_EQ(secret.View().data(), buffer) << "never reallocated";

  SecretText moved(std::move(secret));
  EXPECT_EQ(moved.View().data(), buffer) << "moved without a copy";
  moved.Wipe();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.capacity(), 8u);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0')) << "the buffer, still owned, holds zeros";
}

}  // namespace
}  // namespace engb::remote

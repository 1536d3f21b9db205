/*
 * Checks the fixed 252-byte form of a proxy record against literal offsets, and the rules of its
 * host field. EncodeRecord turns a record into bytes, either returned or written into a given
 * buffer, and DecodeRecord reads them back; SetHost and HostText write and read the host array.
 * The user and password fields at the end stay out of both directions.
 */
#include "common/core/proxy_record.h"

#include "tests/common_core/proxy_record_maker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::proxy {
namespace {

TEST(ProxyRecord, FieldsSitAtTheirOffsetsLittleEndian) {
  const ProxyRecord r = MakeRecord(-2, 4, "proxy.example", 0xBEEF, -1, 0x01020304);
  std::vector<std::uint8_t> expected(252, 0);
  expected[0] = 0xFE;  // mode -2
  expected[1] = 0xFF;
  expected[2] = 0x04;  // source 4
  const std::string host = "proxy.example";
  for (size_t i = 0; i < host.size(); ++i) expected[4 + i] = static_cast<std::uint8_t>(host[i]);
  expected[84] = 0xEF;  // port 0xBEEF
  expected[85] = 0xBE;
  expected[86] = 0xFF;  // proxyType -1
  expected[87] = 0xFF;
  expected[88] = 0x04;  // authorizationType 0x01020304
  expected[89] = 0x03;
  expected[90] = 0x02;
  expected[91] = 0x01;
  // 92..171 user, 172..251 password: zero.

  const RecordBytes bytes = EncodeRecord(r);
  ASSERT_EQ(bytes.size(), 252u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  // Decoding the literal bytes too catches an error that encoder and decoder share, which a round
  // trip would hide.
  EXPECT_EQ(DecodeRecord(expected.data()), r);
}

TEST(ProxyRecord, EncodingOverwritesEveryByteAndNeverFillsTheCredentialFields) {
  // Whatever the shared memory held before (a longer host, credentials
  // written by someone else) is gone after one record is written.
  std::vector<std::uint8_t> shared(252, 0xAA);
  EncodeRecord(MakeRecord(2, 1, "short", 8080, 0, 2), shared.data());

  // The host starts at offset 4 and "short" takes five bytes, so the zeros run from 9 to the end
  // of the field at 83.
  for (size_t i = 4 + 5; i < 84; ++i) EXPECT_EQ(shared[i], 0) << "host tail byte " << i;
  for (size_t i = 92; i < 252; ++i) EXPECT_EQ(shared[i], 0) << "credential byte " << i;
  EXPECT_EQ(EncodeRecord(ProxyRecord{}), RecordBytes{}) << "the zero record is all zero bytes";
}

TEST(ProxyRecord, DecodingIgnoresTheCredentialFieldsAndCutsAnUnterminatedHost) {
  std::vector<std::uint8_t> shared(252, 0);
  shared[0] = 2;
  // All 80 bytes are filled, so decoding has to give up the last one for the terminator and keeps
  // 79.
  for (size_t i = 4; i < 84; ++i) shared[i] = 'h';  // no terminator in the field
  for (size_t i = 92; i < 252; ++i) shared[i] = 's';

  const ProxyRecord r = DecodeRecord(shared.data());
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(std::string(HostText(r)), std::string(79, 'h'));
  EXPECT_EQ(r.host[79], '\0');
  EXPECT_EQ(r.port, 0) << "the bytes after the host field are the port";

  const RecordBytes again = EncodeRecord(r);
  for (size_t i = 92; i < 252; ++i) ASSERT_EQ(again[i], 0) << i;
}

TEST(ProxyRecord, EncodeDecodeRoundTrip) {
  const ProxyRecord cases[] = {
      ProxyRecord{},
      MakeRecord(1, 0, "", 0, 0, 0),
      MakeRecord(2, 1, "proxy.contoso.test", 8080, 0, 2),
      MakeRecord(3, 4, std::string(79, 'x'), 65535, 7, -1),
      MakeRecord(32767, -32768, "10.0.0.1", 1, -1, 2147483647),
  };
  for (const ProxyRecord& r : cases) {
    EXPECT_EQ(DecodeRecord(EncodeRecord(r).data()), r) << HostText(r);
  }
}

// The row with an embedded NUL passes its length of 12, since building the string from the literal
// alone would stop after "before".
TEST(ProxyRecord, HostKeepsAtMost79Characters) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"p", "p"},
      {std::string(79, 'a'), std::string(79, 'a')},
      {std::string(80, 'b'), std::string(79, 'b')},
      {std::string(200, 'c'), std::string(79, 'c')},
      {std::string("before\0after", 12), "before"},
  };
  for (const auto& c : cases) {
    ProxyRecord r;
    // The longer host goes in first so that leftovers would show: "p" must leave bytes 1 to 79
    // zero, not z's.
    SetHost(r, std::string(60, 'z'));
    SetHost(r, c.text);
    EXPECT_EQ(std::string(HostText(r)), c.kept) << c.text.size();
    for (size_t i = c.kept.size(); i < sizeof r.host; ++i) ASSERT_EQ(r.host[i], '\0') << i;
  }
}

}  // namespace
}  // namespace engb::proxy

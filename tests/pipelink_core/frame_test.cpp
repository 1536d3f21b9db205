/*
 * Pins down the byte layout of a frame and the checks made when one is read back. EncodeFrame
 * turns a FrameHeader and a data pointer into bytes; DecodeFrame turns bytes into a header, a data
 * pointer and a FrameError. The first test compares against bytes written by hand, the second runs
 * the two functions against each other, and the third damages one good frame in several ways. The
 * handwritten bytes matter because a layout changed alike in both functions would still pass the
 * round trip.
 */
#include "outside/pipelink/core/frame.h"

#include <gtest/gtest.h>

namespace pipelink {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Frame, FieldsAreWrittenLittleEndianInTheirPlaces) {
  FrameHeader header;
  header.kind = FrameKind::Message;
  header.sequence = 0x01020304;
  header.sessionId = 0x0A0B0C0D;
  header.id = 0x1122;
  header.wait = 1;
  header.size = 3;
  header.result = -2;
  const std::uint8_t data[] = {0xAA, 0xBB, 0xCC};
  // The header takes 21 bytes (2 + 1 + 1 + 4 + 4 + 2 + 1 + 2 + 4) with no padding, so the data
  // starts at offset 21. A result of -2 goes out in two's complement as FE FF FF FF.
  EXPECT_EQ(EncodeFrame(header, data), (Bytes{0x50, 0x4C, 1, 2,                    // magic, version, kind
                                              0x04, 0x03, 0x02, 0x01,              // sequence
                                              0x0D, 0x0C, 0x0B, 0x0A,              // session
                                              0x22, 0x11, 1, 0x03, 0x00,           // id, wait, size
                                              0xFE, 0xFF, 0xFF, 0xFF,              // result
                                              0xAA, 0xBB, 0xCC}));
}

TEST(Frame, WhatIsEncodedDecodesUnchanged) {
  // The largest data must still fit the 16-bit size field, or the cast below would cut the size
  // and the frame would not decode.
  const Bytes big(kMaxData, 0x5A);
  const struct {
    FrameKind kind;
    std::uint16_t id;
    std::uint8_t wait;
    const Bytes data;
  } cases[] = {
      {FrameKind::Hello, 0, 0, {}},
      {FrameKind::Message, 46, 1, {}},
      {FrameKind::Message, 11, 0, {1, 2, 3}},
      {FrameKind::Reply, 46, 0, {1}},
      {FrameKind::NoReply, 46, 0, {}},
      {FrameKind::Message, 53, 0, big},
  };
  std::uint32_t sequence = 7;
  for (const auto& c : cases) {
    FrameHeader header;
    header.kind = c.kind;
    header.sequence = sequence++;
    header.sessionId = 2;
    header.id = c.id;
    header.wait = c.wait;
    header.size = static_cast<std::uint16_t>(c.data.size());
    header.result = 5;
    const Bytes frame = EncodeFrame(header, c.data.empty() ? nullptr : c.data.data());
    ASSERT_EQ(frame.size(), kHeaderSize + c.data.size());
    const DecodedFrame decoded = DecodeFrame(frame.data(), frame.size());
    ASSERT_EQ(decoded.error, FrameError::None) << c.id;
    EXPECT_EQ(decoded.header.kind, c.kind);
    EXPECT_EQ(decoded.header.sequence, header.sequence);
    EXPECT_EQ(decoded.header.sessionId, 2u);
    EXPECT_EQ(decoded.header.id, c.id);
    EXPECT_EQ(decoded.header.wait, c.wait);
    EXPECT_EQ(decoded.header.result, 5);
    EXPECT_EQ(Bytes(decoded.data, decoded.data + decoded.header.size), c.data);
    // Without data the decoder gives a null pointer, not one just past the header; the range
    // compared above is then empty.
    if (c.data.empty()) {
      EXPECT_EQ(decoded.data, nullptr);
    }
  }
}

TEST(Frame, BrokenFramesAreRecognised) {
  FrameHeader header;
  header.kind = FrameKind::Message;
  header.sequence = 9;
  header.id = 48;
  header.wait = 1;
  header.size = 4;
  const std::uint8_t data[] = {1, 2, 3, 4};
  const Bytes good = EncodeFrame(header, data);

  // Works on a copy, so each changed frame has a single wrong byte. Offsets 0, 2 and 3 are the
  // first magic byte, the version and the kind.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes frame = good;
    frame[at] = value;
    return frame;
  };
  // The size field says 4 while 5, 3 or 0 data bytes follow: the length must match exactly, so
  // surplus bytes are refused like missing ones.
  Bytes longer = good;
  longer.push_back(5);
  const Bytes shorter(good.begin(), good.end() - 1);
  const Bytes headerOnly(good.begin(), good.begin() + kHeaderSize);

  const struct {
    const char* what;
    Bytes frame;
    FrameError error;
  } cases[] = {
      {"empty", {}, FrameError::TooShort},
      {"one byte short of a header", Bytes(good.begin(), good.begin() + kHeaderSize - 1), FrameError::TooShort},
      {"magic", changed(0, 0x51), FrameError::BadMagic},
      {"version", changed(2, 2), FrameError::BadVersion},
      {"kind 0", changed(3, 0), FrameError::BadKind},
      {"kind 5", changed(3, 5), FrameError::BadKind},
      {"a byte more than the size", longer, FrameError::SizeMismatch},
      {"a byte less than the size", shorter, FrameError::SizeMismatch},
      {"no data at all", headerOnly, FrameError::SizeMismatch},
  };
  for (const auto& c : cases) {
    const DecodedFrame decoded = DecodeFrame(c.frame.data(), c.frame.size());
    EXPECT_EQ(decoded.error, c.error) << c.what;
    EXPECT_NE(std::string(FrameErrorText(decoded.error)), "none") << c.what;
    if (c.error == FrameError::SizeMismatch) {
      // The header still tells who waits for an answer.
      EXPECT_EQ(decoded.header.sequence, 9u) << c.what;
      EXPECT_EQ(decoded.header.wait, 1) << c.what;
      EXPECT_EQ(decoded.header.id, 48) << c.what;
    }
  }
  // A length of 30 would be enough for the 21-byte header, so the error comes from the null
  // pointer.
  EXPECT_EQ(DecodeFrame(nullptr, 30).error, FrameError::TooShort);
}

}  // namespace
}  // namespace pipelink

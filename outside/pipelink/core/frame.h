// The bytes of one pipe message on the wire. Every field is written
// explicitly in little-endian order, so programs of either pointer width
// understand each other; the sender's data pointer never travels.
//
//   offset size field
//        0    2 magic 0x4C50 ("PL")
//        2    1 version (1)
//        3    1 kind: 1 hello, 2 message, 3 reply, 4 no reply
//        4    4 sequence: numbers a message that waits; its reply repeats it
//        8    4 session id
//       12    2 message id
//       14    1 wait flag
//       15    2 data size
//       17    4 result: a reply carries the receiver's handler result
//       21    n data (n = data size)
//
// A frame is one message of a message-mode pipe, so its end is known; a data
// size that disagrees with the bytes that arrived marks a broken frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pipelink {

inline constexpr std::uint16_t kFrameMagic = 0x4C50;
inline constexpr std::uint8_t kFrameVersion = 1;
inline constexpr std::size_t kHeaderSize = 21;
inline constexpr std::size_t kMaxData = 0xFFFF;
inline constexpr std::size_t kMaxFrame = kHeaderSize + kMaxData;

enum class FrameKind : std::uint8_t { Hello = 1, Message = 2, Reply = 3, NoReply = 4 };

struct FrameHeader {
  FrameKind kind = FrameKind::Message;
  std::uint32_t sequence = 0;
  std::uint32_t sessionId = 0;
  std::uint16_t id = 0;
  std::uint8_t wait = 0;
  std::uint16_t size = 0;
  std::int32_t result = 0;
};

// The frame of header followed by header.size bytes of data (data may be
// null only when the size is 0).
std::vector<std::uint8_t> EncodeFrame(const FrameHeader& header, const std::uint8_t* data);

enum class FrameError { None, TooShort, BadMagic, BadVersion, BadKind, SizeMismatch };

struct DecodedFrame {
  FrameError error = FrameError::TooShort;
  FrameHeader header;                 // filled as far as the bytes allow
  const std::uint8_t* data = nullptr;  // into the decoded bytes; null when the size is 0
};

// Reads one received frame. The header fields are filled whenever the header
// is complete and well-formed, also for SizeMismatch, so that a receiver can
// still answer a broken message that waits.
DecodedFrame DecodeFrame(const std::uint8_t* bytes, std::size_t length);

// A short text for the log: "too short", "bad magic", ...
const char* FrameErrorText(FrameError error);

}  // namespace pipelink

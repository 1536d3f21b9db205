/*
 * Converts a FrameHeader and its payload to wire bytes and back. EncodeFrame builds the frame
 * through the Put helpers, and DecodeFrame reads the same fields through the Get helpers, so the
 * two must keep the same order and offsets. Decoding copies no payload: the returned data pointer
 * is good only as long as the caller's buffer.
 */
#include "outside/pipelink/core/frame.h"

namespace pipelink {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Low byte first: the bytes 0x50 0x4C give 0x4C50, the magic.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A range check, so it relies on the kinds being consecutive: 1 to 4 pass, 0 and 5 do not.
bool KnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(FrameKind::Hello) && kind <= static_cast<std::uint8_t>(FrameKind::NoReply);
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const FrameHeader& header, const std::uint8_t* data) {
  std::vector<std::uint8_t> out;
  // The fields below add up to 2+1+1+4+4+2+1+2+4 = 21 bytes, which must stay equal to kHeaderSize.
  out.reserve(kHeaderSize + header.size);
  Put16(out, kFrameMagic);
  out.push_back(kFrameVersion);
  out.push_back(static_cast<std::uint8_t>(header.kind));
  Put32(out, header.sequence);
  Put32(out, header.sessionId);
  Put16(out, header.id);
  out.push_back(header.wait);
  Put16(out, header.size);
  Put32(out, static_cast<std::uint32_t>(header.result));
  if (data != nullptr) out.insert(out.end(), data, data + header.size);
  return out;
}

DecodedFrame DecodeFrame(const std::uint8_t* bytes, std::size_t length) {
  DecodedFrame frame;
  // The default error of DecodedFrame is TooShort, so this return already reports it.
  if (bytes == nullptr || length < kHeaderSize) return frame;
  if (Get16(bytes) != kFrameMagic) {
    frame.error = FrameError::BadMagic;
    return frame;
  }
  if (bytes[2] != kFrameVersion) {
    frame.error = FrameError::BadVersion;
    return frame;
  }
  if (!KnownKind(bytes[3])) {
    frame.error = FrameError::BadKind;
    return frame;
  }
  FrameHeader& h = frame.header;
  h.kind = static_cast<FrameKind>(bytes[3]);
  h.sequence = Get32(bytes + 4);
  h.sessionId = Get32(bytes + 8);
  h.id = Get16(bytes + 12);
  h.wait = bytes[14];
  h.size = Get16(bytes + 15);
  h.result = static_cast<std::int32_t>(Get32(bytes + 17));
  // The length check at the top keeps this subtraction from wrapping. With size 10, 31 bytes pass,
  // while 30 give SizeMismatch with the header filled and data still null.
  if (length - kHeaderSize != h.size) {
    frame.error = FrameError::SizeMismatch;
    return frame;
  }
  frame.error = FrameError::None;
  frame.data = h.size != 0 ? bytes + kHeaderSize : nullptr;
  return frame;
}

const char* FrameErrorText(FrameError error) {
  switch (error) {
    case FrameError::None:
      return "none";
    case FrameError::TooShort:
      return "too short";
    case FrameError::BadMagic:
      return "bad magic";
    case FrameError::BadVersion:
      return "unknown version";
    case FrameError::BadKind:
      return "unknown kind";
    case FrameError::SizeMismatch:
      return "size field disagrees with the bytes received";
  }
  return "unknown";
}

}  // namespace pipelink

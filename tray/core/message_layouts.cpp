/*
 * Decodes received pipe messages and builds outgoing ones byte by byte, so neither struct padding
 * nor the size of wchar_t affects the layout. Decoders pull fields through a FieldReader, whose
 * failure flag sticks: they read the fields in message order and test ok() once at the end. Longer
 * messages are built by appending to a byte vector with the Put helpers, low byte first. The text
 * check and the network verdict look at the bytes directly.
 */
#include "tray/core/message_layouts.h"

#include <limits>

namespace engb::tray {
namespace {

// Reads the fields of a message one after the other; any read past the end
// fails and makes every later read fail too.
class FieldReader {
 public:
  // Null data counts as size 0, so the first read fails instead of touching it.
  FieldReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data != nullptr ? size : 0) {}

  bool ok() const { return ok_; }

  std::wstring Utf16z() {
    std::wstring text;
    for (;;) {
      const std::uint16_t unit = U16();
      // A failed read also returns 0, so text without a terminator ends here with ok_ false.
      if (!ok_ || unit == 0) return text;
      AppendUnit(&text, unit);
    }
  }

  std::string Narrowz() {
    std::string text;
    for (;;) {
      const std::uint8_t c = U8();
      if (!ok_ || c == 0) return text;
      text.push_back(static_cast<char>(c));
    }
  }

  std::uint8_t U8() {
    if (!Has(1)) return 0;
    return data_[at_++];
  }

  std::uint16_t U16() {
    if (!Has(2)) return 0;
    const std::uint16_t value = static_cast<std::uint16_t>(data_[at_] | data_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }

  std::uint32_t U32() {
    if (!Has(4)) return 0;
    std::uint32_t value = 0;
    // Starts at the highest byte: 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) value = value << 8 | data_[at_ + i];
    at_ += 4;
    return value;
  }

 private:
  bool Has(std::size_t bytes) {
    // at_ never passes size_, so the subtraction cannot wrap.
    if (ok_ && size_ - at_ >= bytes) return true;
    ok_ = false;
    return false;
  }

  // UTF-16 units into a wide string: as they are where wchar_t has 16 bits,
  // surrogate pairs joined where it has 32.
  static void AppendUnit(std::wstring* text, std::uint16_t unit) {
    if constexpr (sizeof(wchar_t) == 4) {
      if (unit >= 0xDC00 && unit <= 0xDFFF && !text->empty()) {
        const auto high = static_cast<std::uint32_t>(text->back());
        if (high >= 0xD800 && high <= 0xDBFF) {
          // D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate with no high
          // one before it is kept as a unit.
          text->back() = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
          return;
        }
      }
    }
    text->push_back(static_cast<wchar_t>(unit));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void PutUnit(MessageBytes* out, std::uint32_t unit) {
  out->push_back(static_cast<std::uint8_t>(unit));
  out->push_back(static_cast<std::uint8_t>(unit >> 8));
}

void PutUtf16(MessageBytes* out, std::wstring_view text) {
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      // The reverse of AppendUnit: 0x1F600 - 0x10000 = 0xF600, which gives D83D and DE00.
      PutUnit(out, 0xD800 + ((code - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, code);
    }
  }
}

void Put32(MessageBytes* out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::optional<ServicePopupRequest> DecodeServicePopup(const std::uint8_t* data, std::size_t size) {
  FieldReader reader(data, size);
  ServicePopupRequest request;
  request.body = reader.Utf16z();
  request.title = reader.Utf16z();
  request.link = reader.Narrowz();
  request.width = reader.U32();
  request.height = reader.U32();
  request.displaySeconds = reader.U32();
  request.popupId = reader.U16();
  request.skipIfShowing = reader.U8() != 0;
  // After a short message the fields hold zeros or partial text, so the request is dropped whole.
  if (!reader.ok()) return std::nullopt;
  return request;
}

std::optional<std::uint32_t> ReadWord32(const std::uint8_t* data, std::size_t size) {
  FieldReader reader(data, size);
  const std::uint32_t word = reader.U32();
  if (!reader.ok()) return std::nullopt;
  return word;
}

bool IsTerminatedText(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) return true;
  }
  return false;
}

std::optional<MessageBytes> BuildLoginDetails(std::wstring_view userName, std::string_view utf8BrowserPath) {
  MessageBytes bytes;
  PutUtf16(&bytes, userName);
  PutUnit(&bytes, 0);
  bytes.insert(bytes.end(), utf8BrowserPath.begin(), utf8BrowserPath.end());
  bytes.push_back(0);
  // Both terminators count: 65535 bytes pass, 65536 do not.
  if (bytes.size() > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return bytes;
}

MessageBytes BuildForwardTrayRequest(std::uint64_t wParam, std::uint64_t lParam) {
  MessageBytes bytes;
  Put32(&bytes, static_cast<std::uint32_t>(wParam));
  Put32(&bytes, static_cast<std::uint32_t>(lParam));
  return bytes;
}

// Wraps at 65536: a cbData of 0x10005 gives 5.
std::uint16_t ForwardCopyDataSize(std::uint32_t cbData) { return static_cast<std::uint16_t>(cbData & 0xFFFF); }

MessageBytes BuildAllowRemoteConnection(std::uint64_t wParam) {
  return MessageBytes{static_cast<std::uint8_t>(wParam & 0xFF)};
}

bool NetworkInUseFromReply(bool answered, const std::uint8_t* data, std::size_t size) {
  if (!answered || data == nullptr || size == 0) return true;
  // A first byte of 2 counts as not in use, like 0; bytes after it are not looked at.
  return data[0] == 1;
}

}  // namespace engb::tray

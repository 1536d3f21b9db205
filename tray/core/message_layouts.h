// The data of the pipe messages the tray handles and sends, byte by byte
// (little-endian, no padding). Received data is checked against its layout
// before anything is read: a message shorter than its layout is ignored.
#pragma once

#include "tray/core/service_popup_request.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engb::tray {

using MessageBytes = std::vector<std::uint8_t>;

// 11: body (UTF-16, 0-terminated), title (UTF-16, 0-terminated), link
// (narrow, 0-terminated), width, height, display seconds (u32 each), popup id
// (u16), skip-if-showing flag (u8). Nothing when the data ends before the
// flag. Bytes after the flag are ignored.
std::optional<ServicePopupRequest> DecodeServicePopup(const std::uint8_t* data, std::size_t size);

// 27 and 48: the 32-bit word that leads the data.
std::optional<std::uint32_t> ReadWord32(const std::uint8_t* data, std::size_t size);

// 27: the bit of the settings word that asks for a proxy refresh.
inline constexpr std::uint32_t kSettingsChangedProxy = 4;

// 49: the request is a narrow text with its terminator inside the data.
bool IsTerminatedText(const std::uint8_t* data, std::size_t size);

// 35: the user name as UTF-16 with its terminating 0, then the browser path
// as UTF-8 with its terminating 0. Nothing when that does not fit the 16-bit
// size field.
std::optional<MessageBytes> BuildLoginDetails(std::wstring_view userName, std::string_view utf8BrowserPath);

// 52: wParam then lParam, 32 bits each (the low halves of wider values).
MessageBytes BuildForwardTrayRequest(std::uint64_t wParam, std::uint64_t lParam);

// 53: the size field of a forwarded WM_COPYDATA, the low 16 bits of cbData;
// the data is that many leading bytes of the copy-data.
std::uint16_t ForwardCopyDataSize(std::uint32_t cbData);

// 54: one byte, the low byte of wParam.
MessageBytes BuildAllowRemoteConnection(std::uint64_t wParam);

// 46: the reply's verdict. In use when no answer came, when the answer has
// no data, or when its first byte is 1; not in use otherwise.
bool NetworkInUseFromReply(bool answered, const std::uint8_t* data, std::size_t size);

}  // namespace engb::tray

// A pipe message as it reaches the tray: the frame of the pipe library, and
// the data layout of each message the tray handles (the notification popup,
// the settings and restart words, the remote-access consent request) with
// what the tray then makes of the values (the popup's link, times and text
// margins, the consent answer), and the network-in-use reply.
//
// Input: the frame's bytes as one read of the pipe returns them.
//
// Checks:
//  - a frame that reads writes back to the same bytes, and its data never
//    passes the frame's cap; a broken frame is one whose size field
//    disagrees with the bytes;
//  - the popup's fields, written again in their layout, give back the bytes
//    they were read from; a link the tray would open is an http or https
//    address without control characters; the popup's stay time is the
//    display seconds in milliseconds, at most the longest timer period;
//  - a 32-bit word reads exactly when the data holds one;
//  - the consent answer is the request with its first byte replaced, the
//    same however it is built; the requester is the descriptor's field 1.
#include "common/core/ascii_text.h"
#include "fuzz/support/fuzz_check.h"
#include "outside/pipelink/core/frame.h"
#include "tray/core/message_layouts.h"
#include "tray/core/web_link.h"
#include "tray/ipc_ids.h"
#include "tray/remote/core/consent.h"
#include "tray/remote/core/session_descriptor.h"
#include "tray/ui/core/popup_slide.h"
#include "tray/ui/core/popup_text_margins.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace engb;
using namespace engb::tray;

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutUnit(Bytes& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Wide text as UTF-16 units: a character beyond 16 bits as its surrogate pair.
void PutUtf16z(Bytes& out, const std::wstring& text) {
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      PutUnit(out, 0xD800 + ((code - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, code);
    }
  }
  PutUnit(out, 0);
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void CheckPopup(const std::uint8_t* data, std::size_t size) {
  const auto popup = DecodeServicePopup(data, size);
  if (!popup) return;
  Bytes written;
  PutUtf16z(written, popup->body);
  PutUtf16z(written, popup->title);
  written.insert(written.end(), popup->link.begin(), popup->link.end());
  written.push_back(0);
  Put32(written, popup->width);
  Put32(written, popup->height);
  Put32(written, popup->displaySeconds);
  PutUnit(written, popup->popupId);
  FUZZ_CHECK(written.size() < size && std::memcmp(written.data(), data, written.size()) == 0);
  FUZZ_CHECK(popup->skipIfShowing == (data[written.size()] != 0));

  if (IsWebLink(popup->link)) {
    for (const char c : popup->link) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const std::string scheme = popup->link.substr(0, popup->link.find("://") + 3);
    FUZZ_CHECK(EqualsNoCase(scheme, "http://") || EqualsNoCase(scheme, "https://"));
  }
  const std::uint64_t stay = std::min<std::uint64_t>(std::uint64_t{popup->displaySeconds} * 1000, 0x7FFFFFFF);
  FUZZ_CHECK(ui::PopupStayMs(popup->displaySeconds) == stay);

  // The popup's size goes to the window as int, and so to its text margins.
  const int width = static_cast<int>(popup->width), height = static_cast<int>(popup->height);
  const ui::PopupTextMargins margins = ui::ComputePopupTextMargins(width, height, 250, 175);
  FUZZ_CHECK(margins.left >= 0 && margins.right >= margins.left && margins.top >= 0);
}

void CheckWord(const std::uint8_t* data, std::size_t size) {
  const auto word = ReadWord32(data, size);
  FUZZ_CHECK(word.has_value() == (size >= 4));
  if (word) {
    FUZZ_CHECK(*word == (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
                         std::uint32_t{data[3]} << 24));
  }
}

void CheckConsent(const std::uint8_t* data, std::size_t size) {
  if (!IsTerminatedText(data, size)) return;
  const std::string_view text = remote::ConsentRequestText(data, size);
  FUZZ_CHECK(text.size() < size && text.find('\0') == std::string_view::npos && data[text.size()] == 0);
  const auto name = remote::ConsentRequesterName(text);
  const remote::SessionDescriptor descriptor(text);
  FUZZ_CHECK(name.has_value() == descriptor.Usable());
  if (name) FUZZ_CHECK(*name == *descriptor.Field(remote::kFieldName));
  for (const auto result : {remote::kConsentAccepted, remote::kConsentDeclined, remote::kConsentNoAnswer}) {
    const Bytes answer = remote::ConsentAnswer(data, size, result);
    FUZZ_CHECK(answer.size() == size && answer[0] == result && std::memcmp(answer.data() + 1, data + 1, size - 1) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length) {
  const pipelink::DecodedFrame frame = pipelink::DecodeFrame(bytes, length);
  if (frame.error == pipelink::FrameError::SizeMismatch) {
    FUZZ_CHECK(length - pipelink::kHeaderSize != frame.header.size);
  }
  if (frame.error != pipelink::FrameError::None) return 0;
  FUZZ_CHECK(length <= pipelink::kMaxFrame && frame.header.size <= pipelink::kMaxData);
  FUZZ_CHECK(pipelink::EncodeFrame(frame.header, frame.data) == Bytes(bytes, bytes + length));

  const std::uint8_t* data = frame.data;
  const std::size_t size = frame.header.size;
  if (frame.header.kind == pipelink::FrameKind::Reply && frame.header.id == ID_QUERY_NETWORK_IN_USE) {
    FUZZ_CHECK(NetworkInUseFromReply(true, data, size) == (size == 0 || data[0] == 1));
  }
  if (frame.header.kind != pipelink::FrameKind::Message) return 0;
  switch (frame.header.id) {
    case ID_SHOW_NOTIFICATION:
      CheckPopup(data, size);
      break;
    case ID_SETTINGS_CHANGED:
    case ID_RESTART_OR_SHUTDOWN:
      CheckWord(data, size);
      break;
    case ID_REMOTE_IT_USER_CONSENT_REQUEST:
      CheckConsent(data, size);
      break;
    default:
      break;
  }
  return 0;
}

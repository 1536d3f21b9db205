/*
 * Checks the byte layouts exchanged with the agent, in both directions. For decoding, Layout
 * assembles message bytes field by field and the tests compare what the decoder reads from them,
 * including cut, empty and null input. For building, the expected bytes are written out by hand,
 * so an error shared by a builder and a decoder cannot hide. Numbers are little-endian, and texts
 * end with a zero of their own unit size.
 */
#include "tray/core/message_layouts.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::tray {
namespace {

// Builds message data field by field, the way the agent lays it out.
class Layout {
 public:
  // Writes UTF-16 units low byte first and then a two-byte zero: "ab" takes six bytes. A character
  // outside the basic plane is already two units in the string and so takes four bytes.
  Layout& Utf16z(const std::u16string& text) {
    for (char16_t unit : text) U16(unit);
    return U16(0);
  }
  // Copies the bytes unchanged and ends them with a single zero byte.
  Layout& Narrowz(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
  }
  Layout& U8(std::uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  // The first cast keeps the low byte, so 0x0102 is stored as 02 01.
  Layout& U16(std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
  }
  // Shifts by 0, 8, 16 and 24, lowest byte first: 320, which is 0x140, becomes 40 01 00 00.
  Layout& U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }
  MessageBytes bytes;
};

// A complete popup message of 114 bytes: 50 for the body, 16 for the title, 33 for the link and 15
// for the numbers and the flag. The numbers all differ, and the id has two different bytes, so
// swapped fields or swapped bytes show up in the tests.
MessageBytes PopupData() {
  return Layout()
      .Utf16z(u"Scan finished: 0 threats")
      .Utf16z(u"Quenvar")
      .Narrowz("https://portal.example.test/scan")
      .U32(320)
      .U32(140)
      .U32(15)
      .U16(0x0102)
      .U8(1)
      .bytes;
}

TEST(ServicePopupLayout, EveryFieldIsReadInItsPlace) {
  const MessageBytes data = PopupData();
  const auto popup = DecodeServicePopup(data.data(), data.size());
  ASSERT_TRUE(popup.has_value());
  EXPECT_EQ(popup->body, L"Scan finished: 0 threats");
  EXPECT_EQ(popup->title, L"Quenvar");
  EXPECT_EQ(popup->link, "https://portal.example.test/scan");
  EXPECT_EQ(popup->width, 320u);
  EXPECT_EQ(popup->height, 140u);
  EXPECT_EQ(popup->displaySeconds, 15u);
  EXPECT_EQ(popup->popupId, 0x0102);
  EXPECT_TRUE(popup->skipIfShowing);
}

TEST(ServicePopupLayout, DataCutShortAnywhereShowsNothing) {
  // Every prefix ends inside some field: a text without its terminator, a
  // number with bytes missing, or no flag.
  const MessageBytes data = PopupData();
  // Tries the lengths 0 to 113; the full 114 bytes are the case that succeeds in the test above.
  for (std::size_t size = 0; size < data.size(); ++size) {
    EXPECT_FALSE(DecodeServicePopup(data.data(), size).has_value()) << "cut after " << size << " bytes";
  }
  // A null pointer is refused even when the size claims there is data.
  EXPECT_FALSE(DecodeServicePopup(nullptr, data.size()).has_value());
}

TEST(ServicePopupLayout, EmptyTextsAndTrailingBytesAreAccepted) {
  MessageBytes data = Layout().Utf16z(u"").Utf16z(u"").Narrowz("").U32(1).U32(2).U32(3).U16(4).U8(0).bytes;
  // One byte more than the layout needs: the decoder must stop after the flag and not insist on an
  // exact length.
  data.push_back(0xEE);
  const auto popup = DecodeServicePopup(data.data(), data.size());
  ASSERT_TRUE(popup.has_value());
  EXPECT_EQ(popup->body, L"");
  EXPECT_EQ(popup->link, "");
  EXPECT_EQ(popup->displaySeconds, 3u);
  EXPECT_FALSE(popup->skipIfShowing);
}

// The emoji is a surrogate pair. With Windows' 16-bit wchar_t both units pass through as they are,
// so the wide literal compares equal.
TEST(ServicePopupLayout, TextsOutsideAsciiKeepTheirCharacters) {
  const MessageBytes data =
      Layout().Utf16z(u"Prüfung \U0001F600").Utf16z(u"Über").Narrowz("").U32(0).U32(0).U32(0).U16(0).U8(0).bytes;
  const auto popup = DecodeServicePopup(data.data(), data.size());
  ASSERT_TRUE(popup.has_value());
  EXPECT_EQ(popup->body, L"Prüfung \U0001F600");
  EXPECT_EQ(popup->title, L"Über");
}

// 04 00 00 80 read from the low end is 0x80000004. A fifth byte changes nothing, while three bytes
// give no value instead of a partial one.
TEST(WordLayouts, TheLeadingWordNeedsFourBytes) {
  const MessageBytes word = {0x04, 0x00, 0x00, 0x80, 0xFF};
  EXPECT_EQ(ReadWord32(word.data(), 5), 0x80000004u);
  EXPECT_EQ(ReadWord32(word.data(), 4), 0x80000004u);
  EXPECT_FALSE(ReadWord32(word.data(), 3).has_value());
  EXPECT_FALSE(ReadWord32(word.data(), 0).has_value());
  EXPECT_FALSE(ReadWord32(nullptr, 4).has_value());
}

// The zero is at index 2, so a size of 3 just includes it and a size of 2 ends before it. It need
// not be the last byte, as the size of 4 shows.
TEST(ConsentLayout, TheRequestMustHoldItsTerminator) {
  const MessageBytes text = {'a', 'b', 0, 'c'};
  EXPECT_TRUE(IsTerminatedText(text.data(), 4));
  EXPECT_TRUE(IsTerminatedText(text.data(), 3));
  EXPECT_FALSE(IsTerminatedText(text.data(), 2));
  EXPECT_FALSE(IsTerminatedText(text.data(), 0));
  EXPECT_FALSE(IsTerminatedText(nullptr, 4));
}

TEST(LoginDetailsLayout, NameInUtf16ThenPathInUtf8EachTerminated) {
  const auto ascii = BuildLoginDetails(L"ab", "c:\\x.exe");
  ASSERT_TRUE(ascii.has_value());
  EXPECT_EQ(*ascii, (MessageBytes{'a', 0, 'b', 0, 0, 0, 'c', ':', '\\', 'x', '.', 'e', 'x', 'e', 0}));
  // Two letters and a terminator at two bytes each make 6, eight path characters and a terminator
  // make 9: 15 bytes together.
  EXPECT_EQ(ascii->size(), 2u * (2 + 1) + (8 + 1));

  // The same kind of umlaut is coded in two ways: F6 00 in the UTF-16 name, C3 BC in the UTF-8
  // path. The path literal is split because the f after \xbc would otherwise be read as another
  // hex digit.
  const auto wide = BuildLoginDetails(L"Jörg", "c:\\pr\xc3\xbc" "f.exe");
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, (MessageBytes{'J', 0, 0xF6, 0, 'r', 0, 'g', 0, 0, 0, 'c', ':', '\\', 'p', 'r', 0xC3, 0xBC, 'f',
                                 '.', 'e', 'x', 'e', 0}));

  const auto empty = BuildLoginDetails(L"", "");
  ASSERT_TRUE(empty.has_value());
  // Two empty texts still leave their terminators, two bytes and one.
  EXPECT_EQ(*empty, (MessageBytes{0, 0, 0}));
}

TEST(LoginDetailsLayout, DataLongerThanTheSizeFieldIsNotBuilt) {
  // The empty name takes 2 bytes and the path 65532 + 1, together 65535, the most 16 bits can
  // hold. One character more gives nothing. In the last case 40000 units would fit as a count, but
  // they take 80000 bytes.
  EXPECT_EQ(BuildLoginDetails(L"", std::string(65532, 'p'))->size(), 65535u);
  EXPECT_FALSE(BuildLoginDetails(L"", std::string(65533, 'p')).has_value());
  EXPECT_FALSE(BuildLoginDetails(std::wstring(40000, L'u'), "").has_value());
}

TEST(ForwardLayouts, TrayRequestCopyDataAndRemoteConnection) {
  EXPECT_EQ(BuildForwardTrayRequest(0x11223344, 0x55667788),
            (MessageBytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
  // Only the low 32 bits of each value go into the message; the upper halves are dropped.
  EXPECT_EQ(BuildForwardTrayRequest(0xAABBCCDD11223344ull, 0xFFFFFFFFFFFFFFFFull),
            (MessageBytes{0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF}));

  // The size is the low 16 bits of cbData, not a capped value: 65536 becomes 0 and 70000 becomes
  // 70000 - 65536 = 4464.
  const struct {
    std::uint32_t cbData;
    std::uint16_t size;
  } copyData[] = {{0, 0}, {1, 1}, {65535, 65535}, {65536, 0}, {70000, 4464}, {0xFFFFFFFF, 0xFFFF}};
  for (const auto& c : copyData) EXPECT_EQ(ForwardCopyDataSize(c.cbData), c.size) << c.cbData;

  EXPECT_EQ(BuildAllowRemoteConnection(1), MessageBytes{1});
  // One byte is sent, the lowest of the value.
  EXPECT_EQ(BuildAllowRemoteConnection(0x1234), MessageBytes{0x34});
}

// No answer and an empty answer both count as in use. The case with a size of 0 points at a zero
// byte on purpose: the size decides, and the byte must not be looked at.
TEST(NetworkInUseReply, OnlyAnAnswerWithAFirstByteOtherThanOneMeansNotInUse) {
  const std::uint8_t one[] = {1, 0};
  const std::uint8_t zero[] = {0, 1};
  const std::uint8_t two[] = {2};
  const struct {
    bool answered;
    const std::uint8_t* data;
    std::size_t size;
    bool inUse;
  } cases[] = {
      {false, nullptr, 0, true}, {false, zero, 2, true}, {true, nullptr, 0, true}, {true, zero, 0, true},
      {true, one, 2, true},      {true, zero, 2, false}, {true, two, 1, false},
  };
  for (const auto& c : cases) {
    // Prints -1 for a null pointer, so the message does not read through it.
    EXPECT_EQ(NetworkInUseFromReply(c.answered, c.data, c.size), c.inUse)
        << c.answered << " " << c.size << " " << (c.data ? int(c.data[0]) : -1);
  }
}

}  // namespace
}  // namespace engb::tray

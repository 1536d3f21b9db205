// Each program's own resources: icon, version record and the text shown when
// the localized resource library is missing. Engbridge.exe is checked as
// built; the tray's resources through a resource-only library made of the
// same object the tray links.
#include "common/core/product_version.h"
#include "common/win/unique_handle.h"
#include "res/bridge/bridge_resources.h"
#include "res/tray/tray_resources.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engb;
using namespace engb::test;

namespace {

struct Program {
  const wchar_t* file;  // in the build's bin folder
  UINT icon;
  UINT string;
  // Expected OriginalFilename. It can differ from the file opened: deskwatch_resources.dll carries
  // the record of Deskwatch.exe.
  const char* originalName;
};

const Program kPrograms[] = {
    {L"Engbridge.exe", IDI_ENGBRIDGE, IDS_ENGBRIDGE_NO_LANGUAGE_RESOURCES, "Engbridge.exe"},
    {L"deskwatch_resources.dll", IDI_DESKWATCH, IDS_DESKWATCH_NO_LANGUAGE_RESOURCES, "Deskwatch.exe"},
};

// Maps the file as data only, so none of its code runs and no imports are resolved, yet the
// resource functions accept the handle. The result is null on failure and must be checked; the
// caller owns the module.
unique_hmodule Open(const Program& program) {
  return unique_hmodule(::LoadLibraryExW((BinDir() + program.file).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

TEST(ProgramResources, TheMissingLanguageText) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(Utf8(program.file));
    unique_hmodule module = Open(program);
    ASSERT_TRUE(module) << ::GetLastError();
    wchar_t text[256] = L"";
    // LoadStringW returns the number of characters copied, and 0 when the module has no string
    // with this id.
    ASSERT_GT(::LoadStringW(module.get(), program.string, text, 256), 0);
    EXPECT_EQ(Utf8(text), "Unable to load language specific resources.");
  }
}

TEST(ProgramResources, IconsInTheUsualSizes) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(Utf8(program.file));
    unique_hmodule module = Open(program);
    ASSERT_TRUE(module) << ::GetLastError();
    // Type 14 is RT_GROUP_ICON, a directory that describes the icon's images but holds no pixels
    // itself.
    HRSRC group = ::FindResourceW(module.get(), MAKEINTRESOURCEW(program.icon), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr) << "group icon " << program.icon;
    auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(module.get(), group)));
    ASSERT_NE(directory, nullptr);
    for (int size : {16, 32, 48}) {
      SCOPED_TRACE(size);
      const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
      ASSERT_NE(id, 0);
      // The directory refers to an image by number, and that number is the name of an RT_ICON
      // resource, type 3, in the same module.
      HRSRC image = ::FindResourceW(module.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
      ASSERT_NE(image, nullptr);
      auto* bits = static_cast<BYTE*>(::LockResource(::LoadResource(module.get(), image)));
      unique_hicon icon(::CreateIconFromResourceEx(bits, ::SizeofResource(module.get(), image), TRUE, 0x00030000,
                                                   size, size, LR_DEFAULTCOLOR));
      ASSERT_TRUE(icon);
      ICONINFO info{};
      ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
      // GetIconInfo creates both bitmaps for the caller, so the mask needs an owner too although
      // it is not examined.
      unique_gdi<HBITMAP> colour(info.hbmColor), mask(info.hbmMask);
      BITMAP bitmap{};
      ASSERT_TRUE(::GetObjectW(colour.get(), sizeof(bitmap), &bitmap));
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
    }
  }
}

TEST(ProgramResources, VersionRecord) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(Utf8(program.file));
    const std::wstring path = BinDir() + program.file;
    DWORD ignored = 0;
    // A size of 0 means that the file has no version record.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns a pointer into data, so the buffer must outlive fixed here and value
    // further down.
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit parts. For 4.19.360 the MS half is 0x00040013, that is 4 and 19,
    // and the high word of the LS half is 360.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), ENGB_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), ENGB_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), ENGB_VERSION_BUILD);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    const struct {
      const wchar_t* name;
      std::string value;
    } strings[] = {
        {L"FileVersion", "4.19.360"},
        {L"ProductVersion", "4.19.360"},
        {L"OriginalFilename", program.originalName},
    };
    for (const auto& s : strings) {
      wchar_t* value = nullptr;
      // 040904B0 selects the string table: language 0409 is US English and 04B0 is code page 1200,
      // Unicode.
      const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.name;
      ASSERT_TRUE(::VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
          << Utf8(s.name);
      EXPECT_EQ(Utf8(value), s.value);
    }
  }
}

}  // namespace

/*
 * Tests the gzip decoder of Gzipkit.dll, both how this executable is linked to it and what it
 * decodes. The link test walks the process's own import table and compares the result with what
 * the loader reports. The decoding tests compress generated data with Gzip, run it through a
 * helper that places guard bytes behind the output buffer, and compare the returned length and the
 * written bytes separately. The two can differ, because the decoder reports the full length even
 * when the buffer is shorter.
 */
#include "common/outside/gzipkit.h"
#include "tests/support/gzip_data.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using engb::test::Gzip;

namespace {

// What this executable imports from dll, read from its own import table.
struct Import {
  // When this is set, name stays empty; otherwise ordinal is 0 and has no meaning.
  bool byOrdinal;
  WORD ordinal;
  std::string name;
};

// Adds relative addresses from the headers to the module base, which works because the image is
// already mapped by the loader. A DLL that is not imported gives an empty vector.
std::vector<Import> ImportsFrom(const char* dll) {
  const auto* base = reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<Import> imports;
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name;
       ++d) {
    if (::_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    // The loader overwrites the FirstThunk table with resolved addresses, so names and ordinals
    // are read from OriginalFirstThunk where the image has one.
    const DWORD first = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
    for (const auto* t = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + first); t->u1.AddressOfData; ++t) {
      if (IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal)) {
        imports.push_back({true, static_cast<WORD>(IMAGE_ORDINAL(t->u1.Ordinal)), {}});
      } else {
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + t->u1.AddressOfData);
        imports.push_back({false, 0, reinterpret_cast<const char*>(byName->Name)});
      }
    }
  }
  return imports;
}

// Numbers its lines so that lost or shifted output shows up in a comparison. The last line is cut
// to reach exactly n bytes.
std::string Text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of the response\n";
  s.resize(n);
  return s;
}

// The fixed seed gives the same bytes on each run, and such data hardly compresses.
std::string Noise(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Leaves out at capacity + 8 bytes whatever was decoded, so callers must use the returned length
// and not out.size().
unsigned Decode(const std::string& gz, std::string& out, std::size_t capacity) {
  out.assign(capacity + 8, '#');  // guard bytes after the capacity
  return GzipDecode(Bytes(gz), static_cast<unsigned>(gz.size()), reinterpret_cast<unsigned char*>(out.data()),
                    static_cast<unsigned>(capacity));
}

TEST(Gzipkit, TheDecoderIsBoundByOrdinal2AndExportedWithoutAName) {
  const auto imports = ImportsFrom("Gzipkit.dll");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_TRUE(imports[0].byOrdinal) << "imported by name: " << imports[0].name;
  EXPECT_EQ(imports[0].ordinal, 2);

  HMODULE library = ::GetModuleHandleW(L"Gzipkit.dll");
  ASSERT_NE(library, nullptr);
  // The address this executable calls must be the one ordinal 2 yields. MAKEINTRESOURCEA passes
  // the number where a name pointer is expected.
  EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(library, MAKEINTRESOURCEA(2))),
            reinterpret_cast<void*>(&GzipDecode));
  EXPECT_EQ(::GetProcAddress(library, "GzipDecode"), nullptr);
}

TEST(Gzipkit, DecodesAndReportsTheFullLengthForAnyCapacity) {
  const struct {
    const char* name;
    std::string plain;
  } inputs[] = {
      {"empty", ""},
      {"short", "hello"},
      {"text 100 KB", Text(100000)},
      {"noise 70 KB", Noise(70000)},
      {"repetitive 1 MB", std::string(1 << 20, 'a')},
  };
  for (const auto& in : inputs) {
    const std::string gz = Gzip(in.plain);
    ASSERT_FALSE(gz.empty()) << in.name;
    const std::size_t size = in.plain.size();
    for (std::size_t capacity : {size, size + 100, size / 2, std::size_t{0}}) {
      std::string out;
      EXPECT_EQ(Decode(gz, out, capacity), size) << in.name << ", capacity " << capacity;
      // For "hello" with capacity 2 the decoder returns 5, but only the first 2 bytes are there to
      // compare.
      const std::size_t written = std::min(capacity, size);
      EXPECT_EQ(out.compare(0, written, in.plain, 0, written), 0) << in.name << ", capacity " << capacity;
      EXPECT_EQ(out.substr(capacity), std::string(8, '#')) << in.name << ": wrote past the capacity";
    }
  }
  // A null buffer with capacity 0 asks for the length alone. The temporary string behind Bytes
  // lives until the whole statement ends.
  EXPECT_EQ(GzipDecode(Bytes(Gzip("abc")), static_cast<unsigned>(Gzip("abc").size()), nullptr, 0), 3u);
}

TEST(Gzipkit, DecodesMembersInARow) {
  const std::string gz = Gzip("first part, ") + Gzip("second part");
  std::string out;
  // 12 bytes from the first member and 11 from the second.
  ASSERT_EQ(Decode(gz, out, 100), 23u);
  EXPECT_EQ(out.substr(0, 23), "first part, second part");
}

TEST(Gzipkit, InvalidDataDecodesAsFarAsItIsValid) {
  const std::string plain = Text(50000);
  const std::string gz = Gzip(plain);

  std::string out;
  const unsigned truncated = Decode(gz.substr(0, gz.size() / 2), out, plain.size());
  EXPECT_GT(truncated, 0u);
  EXPECT_LT(truncated, plain.size());
  EXPECT_EQ(out.compare(0, truncated, plain, 0, truncated), 0);

  std::string corrupt = gz;
  // Inverting guarantees that each of the 16 bytes really changes.
  for (std::size_t i = gz.size() / 2; i < gz.size() / 2 + 16; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
  const unsigned damaged = Decode(corrupt, out, plain.size());
  EXPECT_LE(damaged, plain.size());

  const struct {
    const char* name;
    std::string input;
  } notGzip[] = {{"plain text", "not compressed at all"}, {"magic only", "\x1f\x8b"}, {"one byte", "x"}};
  for (const auto& c : notGzip) EXPECT_EQ(Decode(c.input, out, 100), 0u) << c.name;
  // A null input yields 0 even though the size given with it is 10.
  EXPECT_EQ(GzipDecode(nullptr, 10, reinterpret_cast<unsigned char*>(out.data()), 10), 0u);
}

}  // namespace

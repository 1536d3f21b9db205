/*
 * Shares a brand number and product name between processes through a named file mapping.
 * InitBrandInfo creates or opens the block and keeps its handle and view in one static object. The
 * getters only read through that view, and return the default name or 0 while there is none.
 */
#include "common/brand_info.h"

#include "common/install_locations.h"
#include "common/sec_attrib.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"

#include <cstring>
#include <cwchar>

using namespace engb;

namespace {

// Members are destroyed in reverse order, so the view goes before the mapping handle.
struct BrandMapping {
  unique_handle mapping;
  unique_view view;
  BrandBlock* block() const { return static_cast<BrandBlock*>(view.get()); }
};

// Built on first use, so it is ready even when InitBrandInfo runs during static initialisation.
BrandMapping& Mapping() {
  static BrandMapping mapping;
  return mapping;
}

void FillBlock(BrandBlock* block) {
  std::memset(block, 0, sizeof(*block));
  if (auto id = ReadHklmDword32(GetProductRegistryKey(), kValueBrandId)) block->brandId = *id;

  auto name = ReadHklmString32(kInstallRecordKey, kValueProductName, sizeof(block->productName));
  const std::wstring text = name ? *name : std::wstring(kDefaultProductName);
  // A name that is too long is cut to kProductNameChars - 1 characters, so a zero from the memset
  // above still ends it.
  const size_t n = text.size() < kProductNameChars ? text.size() : kProductNameChars - 1;
  std::memcpy(block->productName, text.data(), n * sizeof(wchar_t));
}

}  // namespace

bool InitBrandInfo() {
  BrandMapping& m = Mapping();
  if (m.mapping && m.view) return true;

  const DWORD rights = CSecAttrib::UserRights(CSecAttrib::Kind::FileMapping);
  m.mapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE,
                                       CSecAttrib::Shared(CSecAttrib::Kind::FileMapping).get(),
                                       PAGE_READWRITE, 0, sizeof(BrandBlock), kBrandBlockName));
  // Read at once, before another call can change it: creation also succeeds for an existing block,
  // and only this code tells the two apart.
  const DWORD error = ::GetLastError();
  const bool creator = m.mapping && error != ERROR_ALREADY_EXISTS;
  if (!m.mapping && error == ERROR_ACCESS_DENIED) {
    // The block exists and this account may only read and write it.
    m.mapping.reset(::OpenFileMappingW(rights, FALSE, kBrandBlockName));
  }
  if (m.mapping) {
    m.view.reset(::MapViewOfFile(m.mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(BrandBlock)));
  }
  // Only the creator fills the block; a process that joined later would otherwise overwrite what
  // others already show.
  if (creator && m.view) FillBlock(m.block());

  if (m.mapping && m.view) return true;
  m.view.reset();
  m.mapping.reset();
  return false;
}

const wchar_t* GetBrandName() {
  const BrandMapping& m = Mapping();
  if (!m.view) return kDefaultProductName;
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");
  // Any user may write the block: take a terminated copy of the field.
  thread_local wchar_t name[kProductNameChars + 1];
  const auto* shared = reinterpret_cast<const volatile wchar_t*>(m.block()->productName);
  for (size_t i = 0; i < kProductNameChars; ++i) name[i] = shared[i];
  name[kProductNameChars] = L'\0';
  return name;
}

std::uint32_t brandId() {
  const BrandMapping& m = Mapping();
  return m.view ? m.block()->brandId : 0;
}

// The product's brand, published once per machine in named shared memory so
// that every process of the product shows the same name.
//
// The first process that creates the block fills it from the registry; later
// processes map it and use it as it is, even if the registry changed since.
// InitBrandInfo runs during each program's static initialisation; the view
// and handle are released at process exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engb {

inline constexpr wchar_t kBrandBlockName[] = L"Global\\AeroLumeBrandInfo";
inline constexpr wchar_t kValueBrandId[] = L"BID";

// Layout of the shared block (168 bytes).
struct BrandBlock {
  std::uint32_t brandId;         // offset 0
  char16_t productName[80];      // offset 4, NUL-terminated
  std::uint32_t reserved;        // offset 164, zero
};
static_assert(sizeof(BrandBlock) == 168, "brand block layout");
static_assert(offsetof(BrandBlock, productName) == 4, "brand block layout");
static_assert(offsetof(BrandBlock, reserved) == 164, "brand block layout");

}  // namespace engb

// Creates or opens the brand block; true when it is mapped.
bool InitBrandInfo();

// The product name from the block, or the default name when it is not mapped.
// The text stays valid on the calling thread until its next call.
const wchar_t* GetBrandName();

// The brand number from the block; 0 when it is not mapped.
std::uint32_t brandId();
